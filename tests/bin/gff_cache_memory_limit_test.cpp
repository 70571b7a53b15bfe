// `gff-cache` under limits on its address space (`ulimit -v`), from just
// above what the program needs to start up to what the run needs: each run
// completes, or ends with status 101 and the out-of-memory message of a
// command without a thread count. The sanitizers cannot start under such a
// limit: these runs take the program built without them.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "support/memory_limits.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "util/stop.hpp"

namespace tessaly::bin {
namespace {

// Genes of one transcript of three exons each: some 30 MB of GTF, which
// takes tens of MiB to load.
std::string many_genes() {
    std::string rows;
    for (int gene = 0; gene < 40000; ++gene) {
        const int start = 1000 * (gene / 20) + 1;
        const std::string chrom = "chr" + std::to_string(gene % 20 + 1);
        const std::string id = "gene_id \"G" + std::to_string(gene) + "\"; gene_name \"N" + std::to_string(gene) +
                               "\"; gene_type \"protein_coding\";";
        const std::string transcript = id + " transcript_id \"T" + std::to_string(gene) + "\";";
        const auto row = [&](const char* feature, int from, int to, const std::string& attributes) {
            rows += chrom + "\tsrc\t" + feature + "\t" + std::to_string(from) + "\t" + std::to_string(to) +
                    "\t.\t+\t.\t" + attributes + "\n";
        };
        row("gene", start, start + 800, id);
        row("transcript", start, start + 800, transcript);
        for (int exon = 0; exon < 3; ++exon) row("exon", start + 300 * exon, start + 300 * exon + 200, transcript);
    }
    return rows;
}

TEST(GffCacheMemoryLimits, RunningOutOfMemoryNamesWhatGffCacheCanChange) {
    if (std::string(TESSALY_PLAIN_BINARY).empty()) {
        GTEST_SKIP() << "needs tessaly built without sanitizers: configure with -DTESSALY_PLAIN_BINARY=PATH";
    }
    test::TempDir dir;
    dir.write_file("genes.gtf", many_genes());
    // What start-up needs differs a little from run to run: a step above it,
    // memory runs out in the parse and the cache's making, not in start-up.
    const rlim_t first = test::least_limit_to_start(TESSALY_PLAIN_BINARY) + test::LIMIT_STEP;
    int out_of_memory = 0;
    bool completed = false;
    for (rlim_t limit = first; limit < first + (rlim_t{1} << 30); limit += test::LIMIT_STEP / 2) {
        test::ProcessOptions options;
        options.working_directory = dir.path();
        options.limits = {{RLIMIT_AS, limit}};
        const test::ProcessResult run =
            test::run_process({TESSALY_PLAIN_BINARY, "gff-cache", "-g", "genes.gtf", "-b", "c.bin"}, options);
        completed = run.status == 0;
        if (completed) break;
        ++out_of_memory;
        EXPECT_EQ(run.status, 101) << test::in_mib(limit) << "\n" << run.err;
        EXPECT_EQ(run.err, std::string(util::OUT_OF_MEMORY_WITHOUT_THREADS) + "\n") << test::in_mib(limit);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"genes.gtf"}) << test::in_mib(limit);
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(out_of_memory, 0) << "no run ran out of memory from " << test::in_mib(first);
}

}  // namespace
}  // namespace tessaly::bin
