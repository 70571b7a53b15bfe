// Times the annotation paths on one file and prints what it found:
//   annotation_load parse <gtf>            GTF parse only
//   annotation_load write <gtf> <cache>    GTF parse, then cache write
//   annotation_load load <path> [threads]  full load (GTF or cache) with the build,
//                                          on a pool of that many threads (default: all CPUs)
//   annotation_load decode <cache>         cache records decoded, without the build
//   annotation_load digest <path>          a checksum of everything the loaded annotation holds
//                                          (trees, gene map, overlap groups), to compare builds
// Peak memory is measured around it by /usr/bin/time (bench/annotation.sh).

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "annotation/cache_format.hpp"
#include "annotation/load.hpp"
#include "parallel/global_pool.hpp"
#include "util/stop.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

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

// Reads a plain cache and decodes every record into a list; the record count.
std::size_t decode_cache(const char* path) {
    std::FILE* in = std::fopen(path, "rb");
    if (in == nullptr) {
        std::perror(path);
        std::exit(1);
    }
    std::vector<tessaly::types::TaggedIntervalMeta> records;
    std::error_code ec;
    records.reserve(std::filesystem::file_size(path, ec) / 42);  // as the loader does: no regrowth
    std::vector<char> payload;
    unsigned char prefix[4];
    while (std::fread(prefix, 1, 4, in) == 4) {
        const std::uint32_t length =
            prefix[0] | (prefix[1] << 8) | (prefix[2] << 16) | (std::uint32_t{prefix[3]} << 24);
        payload.resize(length);
        if (std::fread(payload.data(), 1, length, in) != length) break;
        auto decoded = tessaly::annotation::decode_payload(payload);
        if (auto* record = std::get_if<tessaly::types::TaggedIntervalMeta>(&decoded))
            records.push_back(std::move(*record));
    }
    std::fclose(in);
    return records.size();
}

// FNV-1a over the debug forms of the annotation's contents, in a fixed order.
std::uint64_t digest(const tessaly::annotation::Annotation& annotation) {
    std::uint64_t hash = 14695981039346656037ULL;
    std::string text;
    const auto add = [&] {
        for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        text.clear();
    };
    std::map<std::pair<std::string, bool>, const tessaly::annotation::IntervalTree*> trees;
    for (const auto& [region, tree] : annotation.feature_tree()) trees[{region.rname, region.strand}] = &tree;
    for (const auto& [region, tree] : trees) {
        text = region.first + (region.second ? "+" : "-");
        add();
        for (std::size_t i = 0; i < tree->size(); ++i) {
            debug_append(text, tree->node(i));
            add();
        }
    }
    std::map<std::string_view, const tessaly::annotation::GeneNodes*> genes;
    for (const auto& [name, nodes] : annotation.gene_map()) genes[name] = &nodes;
    for (const auto& [name, nodes] : genes) {
        text = name;
        for (const auto& node : *nodes) debug_append(text, node);
        add();
    }
    std::map<std::string_view, std::uint32_t> groups(annotation.overlap_groups().begin(),
                                                     annotation.overlap_groups().end());
    for (const auto& [name, group] : groups) {
        text = std::string(name) + "=" + std::to_string(group);
        add();
    }
    return hash;
}

int run(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(
            stderr,
            "usage: %s parse <gtf> | write <gtf> <cache> | load <path> [threads] | decode <cache> | digest <path>\n",
            argv[0]);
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
        tessaly::annotation::write_serialized_intervals(argv[3], records);
        std::printf("write\t%zu records\t%.3f s (parse %.3f s)\n", records.size(), seconds_since(start), seconds);
    } else if (mode == "load") {
        if (argc >= 4) tessaly::parallel::start_global_pool(std::stoul(argv[3]));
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
    } else if (mode == "digest") {
        auto loaded = tessaly::annotation::load_annotation(argv[2], 0, true);
        if (!loaded) {
            std::fprintf(stderr, "cannot load %s: %s\n", argv[2], loaded.error().debug().c_str());
            return 1;
        }
        std::printf("digest\t%016llx\n", static_cast<unsigned long long>(digest(loaded.value())));
    } else if (mode == "decode") {
        const auto start = Clock::now();
        const std::size_t records = decode_cache(argv[2]);
        std::printf("decode\t%zu records\t%.3f s\n", records, seconds_since(start));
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
