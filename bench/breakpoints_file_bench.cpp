// The per-breakpoint file: lines per second of write_breakpoints on a million
// pairs with realistic labels, 2 to 6 blocks a side and their identities,
// written to /dev/null so that the disk takes no part.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bam_scanner/write_breakpoints.hpp"

namespace {

using namespace tessaly;

// One million pairs are built once and written in each timed round; the same count sets the items
// processed, so the rate is in pairs per second.
constexpr std::size_t PAIRS = 1'000'000;
// There are half as many transcripts as pairs, so pair i and pair i + 500,000 point to the same
// transcript.
constexpr std::size_t TRANSCRIPTS = PAIRS / 2;

struct Fixture {
    std::shared_ptr<const types::SortedPairs> pairs;
    std::shared_ptr<const bam_scanner::ThreadResults> results;

    Fixture() {
        // A fixed seed makes every run write the same pairs and labels.
        std::mt19937 rng(11);
        auto transcripts = std::make_shared<bam_scanner::ThreadResults>();
        transcripts->transcripts.resize(TRANSCRIPTS);
        for (std::size_t t = 0; t < TRANSCRIPTS; ++t) {
            transcripts->transcripts[t].name = "m64012_190920_173625/" + std::to_string(t) + "/ccs/fl";
        }
        auto list = std::make_shared<std::vector<types::BreakpointPair>>(PAIRS);
        const auto side = [&](types::Breakpoint& b, std::uint64_t transcript) {
            const unsigned gene = rng() % 20000;
            b.rname = "chr" + std::to_string(rng() % 22 + 1);
            // A gene label joins an id and a name with a colon; for gene 42 it reads
            // "ENSG10000042.12:GENE42".
            b.gid = "ENSG" + std::to_string(10000000 + gene) + ".12:GENE" + std::to_string(gene);
            b.pos = static_cast<std::int64_t>(rng() % 200'000'000);
            b.transcript_id = transcript;
            b.flag = static_cast<std::int8_t>(rng() % 32);
            b.strand = rng() % 2 == 0;
        };
        const auto blocks = [&](auto& mapqs, auto& identities) {
            // Each side gets 2 to 6 blocks, each with a mapping quality from 0 to 60 and an
            // identity from 0.9 to 0.9999.
            const std::size_t n = 2 + rng() % 5;
            std::vector<std::uint8_t> mapq_list;
            std::vector<float> identity_list;
            for (std::size_t i = 0; i < n; ++i) {
                mapq_list.push_back(static_cast<std::uint8_t>(rng() % 61));
                identity_list.push_back(0.9f + static_cast<float>(rng() % 1000) / 10000.0f);
            }
            mapqs = mapq_list;
            identities = identity_list;
        };
        for (std::size_t i = 0; i < PAIRS; ++i) {
            types::BreakpointPair& pair = (*list)[i];
            // A pair's source and sink share one transcript index, i % TRANSCRIPTS.
            side(pair.source, i % TRANSCRIPTS);
            side(pair.sink, i % TRANSCRIPTS);
            blocks(pair.mapqs_before, pair.identities_before);
            blocks(pair.mapqs_after, pair.identities_after);
        }
        // The pairs go through SortedPairs::of here, in the fixture, so the timed loop covers only
        // the write.
        pairs = std::make_shared<const types::SortedPairs>(types::SortedPairs::of(std::move(*list)));
        results = std::move(transcripts);
    }
};

void BM_WriteBreakpoints(benchmark::State& state) {
    // As a function-local static, the fixture is built on the first call, before the timed loop,
    // and is kept for every later run.
    static const Fixture fixture;
    for (auto _ : state) bam_scanner::write_breakpoints("/dev/null", fixture.pairs, fixture.results);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * PAIRS));
}
BENCHMARK(BM_WriteBreakpoints)->Unit(benchmark::kMillisecond);

}  // namespace
