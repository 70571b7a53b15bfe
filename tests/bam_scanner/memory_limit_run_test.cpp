// Runs of `discover` under a limit on their address space (`ulimit -v`), from
// too little to enough: each ends with the run's complete outputs, or with
// status 101 and one message, that memory ran out (or that threads could
// not start); never with a crash, an abort or a hang, wherever the
// allocation that failed was made (the reader's threads, htslib's,
// jemalloc's own). The sanitizers cannot start under such a limit: these
// runs take the program built without them (scripts/test.sh builds it).

#include <gtest/gtest.h>
#include <htslib/sam.h>
#include <sys/resource.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "bamstream/hts_handles.hpp"
#include "support/example_run.hpp"
#include "support/memory_limits.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {
namespace {

const std::string GTF = TESSALY_TEST_DATA "/bam/genes.gtf";

// Reads of one base repeated, which compress to almost nothing: a small
// file that inflates to some 60 MB, so that the reader's buffers are among
// what a run allocates. One fusion read gives the events file a line.
void write_long_reads(const std::string& path) {
    samFile* out = sam_open(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    sam_hdr_t* header = sam_hdr_init();
    ASSERT_EQ(sam_hdr_add_lines(header, "@SQ\tSN:chr1\tLN:100000\n@SQ\tSN:chr2\tLN:1000\n", 0), 0);
    ASSERT_EQ(sam_hdr_write(out, header), 0);
    const auto write = [&](const std::string& name, std::vector<std::uint32_t> cigar, std::size_t bases,
                           const std::string& sa) {
        auto record = bamstream::make_record();
        const std::string sequence(bases, 'A');
        const std::string qualities(bases, 30);
        ASSERT_GE(bam_set1(record.get(), name.size(), name.c_str(), 0, 0, 100, 60, cigar.size(), cigar.data(), -1, -1,
                           0, bases, sequence.c_str(), qualities.c_str(), 0),
                  0);
        if (!sa.empty()) {
            ASSERT_EQ(bam_aux_append(record.get(), "SA", 'Z', static_cast<int>(sa.size() + 1),
                                     reinterpret_cast<const std::uint8_t*>(sa.c_str())),
                      0);
        }
        ASSERT_GE(sam_write1(out, header, record.get()), 0);
    };
    write("fus_ccs", {bam_cigar_gen(50, BAM_CEQUAL), bam_cigar_gen(50, BAM_CSOFT_CLIP)}, 100,
          "chr2,301,+,50S50=,60,0;");
    for (int i = 0; i < 2000; ++i)
        write("long" + std::to_string(i) + "_ccs", {bam_cigar_gen(20000, BAM_CEQUAL)}, 20000, "");
    sam_hdr_destroy(header);
    ASSERT_EQ(sam_close(out), 0);
}

struct Outputs {
    int status = 0;
    std::string err;
    std::vector<std::pair<std::string, std::string>> files;  // name, content
};

// Where a run reads its input, and with how many threads.
struct Setting {
    bool on_standard_input = false;
    int threads = 0;

    [[nodiscard]] std::string text() const {
        return std::string(on_standard_input ? "standard input" : "a local file") + ", -t " + std::to_string(threads);
    }
};

// A run of `discover -v` on `bam` with its address space limited to `limit`
// bytes (0: no limit), in a folder of its own.
Outputs run_limited(const std::string& bam, const Setting& setting, rlim_t limit) {
    test::TempDir dir;
    test::ProcessOptions options;
    options.working_directory = dir.path();
    if (limit > 0) options.limits = {{RLIMIT_AS, limit}};
    if (setting.on_standard_input) options.input = test::read_file(bam);
    const auto result =
        test::run_process({TESSALY_PLAIN_BINARY, "discover", "-v", "-t", std::to_string(setting.threads), "-g", GTF,
                           "-o", "s", setting.on_standard_input ? "-" : bam},
                          options);
    Outputs outputs{result.status, result.err, {}};
    for (const std::string& name : dir.entries()) {
        outputs.files.emplace_back(name, test::without_run_lines(dir.read_file(name)));
    }
    return outputs;
}

// How a run under a limit ended: complete, or with one message of the
// kinds allowed.
enum class Ending { Complete, OutOfMemory, ThreadsRefused };

Ending check_run(const Outputs& run, const Outputs& unlimited, const std::string& what) {
    if (run.status == 0) {
        EXPECT_EQ(run.files, unlimited.files) << what;
        return Ending::Complete;
    }
    EXPECT_EQ(run.status, 101) << what << "\n" << run.err;
    // The events file is whole or absent, and no temporary file is left.
    for (const auto& file : run.files) {
        EXPECT_EQ(file.first.find(".tmp-"), std::string::npos) << what;
        if (file.first == "s.breakpoints.groups.bed") {
            EXPECT_NE(std::find(unlimited.files.begin(), unlimited.files.end(), file), unlimited.files.end()) << what;
        }
    }
    // The lines of the log (-v) start with their time in brackets.
    std::vector<std::string> messages;
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with('[')) messages.push_back(line);
    }
    EXPECT_EQ(messages.size(), 1u) << what << "\n" << run.err;
    const std::string line = messages.empty() ? "" : messages.front();
    if (line == util::OUT_OF_MEMORY) return Ending::OutOfMemory;
    // A thread's stack is address space too: threads may fail to start first.
    EXPECT_NE(line.find("failed to spawn thread"), std::string::npos) << what << "\n" << run.err;
    return Ending::ThreadsRefused;
}

TEST(MemoryLimits, ARunEndsCompleteOrWithOneMessageWhereverMemoryRunsOut) {
    if (std::string(TESSALY_PLAIN_BINARY).empty()) {
        GTEST_SKIP() << "needs tessaly built without sanitizers: configure with -DTESSALY_PLAIN_BINARY=PATH";
    }
    test::TempDir dir;
    const std::string bam = dir / "long.bam";
    write_long_reads(bam);
    // Below what the program needs to start at all nothing is its to say.
    const rlim_t starts = test::least_limit_to_start(TESSALY_PLAIN_BINARY);
    std::size_t out_of_memory = 0;
    // With 64 threads, more than an input is decompressed on (16), whose
    // stacks take much of the address space.
    for (const Setting setting : {Setting{false, 4}, Setting{true, 4}, Setting{false, 64}, Setting{true, 64}}) {
        const Outputs unlimited = run_limited(bam, setting, 0);
        ASSERT_EQ(unlimited.status, 0) << unlimited.err;
        const auto check = [&](rlim_t limit) {
            const Ending ending = check_run(run_limited(bam, setting, limit), unlimited,
                                            setting.text() + ", limit " + test::in_mib(limit));
            out_of_memory += ending == Ending::OutOfMemory;
            return ending == Ending::Complete;
        };
        // The least address space the run completes in: every run on the
        // way is checked.
        const rlim_t enough = test::least_limit(starts, rlim_t{64} << 30, check);
        // Just short of it, memory runs out at another point each time.
        for (rlim_t below = 1; below <= 8 && enough - below * test::LIMIT_STEP / 2 > starts; ++below) {
            check(enough - below * test::LIMIT_STEP / 2);
        }
    }
    // With few threads, the data rather than the threads' stacks fill the
    // address space last.
    EXPECT_GT(out_of_memory, 0u) << "no run ran out of memory; " << test::in_mib(starts) << " to start";
}

}  // namespace
}  // namespace tessaly::bam_scanner
