// Times the annotation paths on one file and prints what it found:
//   annotation_load parse <gtf>            GTF parse only
//   annotation_load write <gtf> <cache>    GTF parse, then cache write
//   annotation_load load <path>            full load (GTF or cache) with the build
// Peak memory is measured around it by /usr/bin/time (bench/annotation.sh).

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "annotation/load.hpp"
#include "types/cache.hpp"
#include "util/stop.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<tessaly::types::TaggedIntervalMeta> parse_or_exit(const char* path, double& seconds) {
    const auto start = Clock::now();
    auto parsed = tessaly::annotation::parse_intervals(0, true, path);
    seconds = seconds_since(start);
    if (!parsed) {
        std::fprintf(stderr, "cannot parse %s: %s\n", path, parsed.error().display().c_str());
        std::exit(1);
    }
    return std::move(parsed).value();
}

int run(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s parse <gtf> | write <gtf> <cache> | load <path>\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "parse") {
        double seconds = 0;
        const auto records = parse_or_exit(argv[2], seconds);
        std::printf("parse\t%zu records\t%.3f s\n", records.size(), seconds);
    } else if (mode == "write" && argc >= 4) {
        double seconds = 0;
        const auto records = parse_or_exit(argv[2], seconds);
        const auto start = Clock::now();
        tessaly::types::write_serialized_intervals(argv[3], records);
        std::printf("write\t%zu records\t%.3f s (parse %.3f s)\n", records.size(), seconds_since(start), seconds);
    } else if (mode == "load") {
        const auto start = Clock::now();
        auto loaded = tessaly::annotation::load_annotation(argv[2], 0, true);
        const double seconds = seconds_since(start);
        if (!loaded) {
            std::fprintf(stderr, "cannot load %s: %s\n", argv[2], loaded.error().debug().c_str());
            return 1;
        }
        std::size_t features = 0;
        for (const auto& [region, tree] : loaded.value().feature_tree()) features += tree.size();
        std::printf("load\t%zu features\t%zu genes\t%zu regions\t%.3f s\n", features, loaded.value().gene_map().size(),
                    loaded.value().feature_tree().size(), seconds);
    } else {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int status = 0;
    tessaly::util::run_or_exit([&] { status = run(argc, argv); });
    return status;
}
