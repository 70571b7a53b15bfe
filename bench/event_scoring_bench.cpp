// Times the per-event work of the breakgroup stage on synthetic events:
// grading and printing an event from one shared `GroupEvidence`, against
// calling `score` and `to_bed_line` on their own (each works the statistics
// out again), and the promiscuous-gene filter over many events.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>
#include <vector>

#include "annotation/annotation.hpp"
#include "bam_scanner/prom_filter.hpp"
#include "cli/settings.hpp"
#include "cluster/breakpoint_pair_group.hpp"
#include "cluster/group_evidence.hpp"

namespace {

using namespace tessaly;

// Each read's index in `transcripts` equals the transcript_id of its pair, so the scoring code can
// find a pair's read by that id.
struct Events {
    std::vector<transcript::Transcript> transcripts;
    std::vector<std::vector<types::BreakpointPair>> pairs;  // each group's, where its pointers point
    std::vector<cluster::BreakpointPairGroup> groups;
};

// `count` events of `pairs` reads each; event i joins gene i % 50 with gene
// i % 7 + 50, and a tenth of the reads pass through a third gene.
Events make_events(int count, int pairs) {
    Events events;
    for (int g = 0; g < count; ++g) {
        cluster::BreakpointPairGroup group;
        group.id = g;
        std::vector<types::BreakpointPair> group_pairs;
        // Labels take the form "G{n}:N{n}"; for g = 57 the source is "G7:N7" and the sink is
        // "G51:N51", since 57 % 7 is 1.
        const std::string source = fmt::format("G{0}:N{0}", g % 50);
        const std::string sink = fmt::format("G{0}:N{0}", g % 7 + 50);
        for (int p = 0; p < pairs; ++p) {
            transcript::Transcript read;
            read.name = "read" + std::to_string(events.transcripts.size()) + "/ccs";
            std::vector<std::string> labels = {source, sink};
            // Reads 9, 19, 29 and so on get "G99:N99" between source and sink, so their blocks run
            // source, third gene, sink.
            if (p % 10 == 9) labels.insert(labels.begin() + 1, "G99:N99");
            for (std::size_t b = 0; b < labels.size(); ++b) {
                types::Interval block;
                block.rname = "chr1";
                // Blocks lie 10,000 bases apart and each is 500 bases long.
                block.pos = static_cast<std::int64_t>(b) * 10000;
                block.end = block.pos + 500;
                block.gid = labels[b];
                read.intervals.push_back(std::move(block));
            }
            types::BreakpointPair pair;
            // The id is taken before the read is pushed, so it equals that read's index.
            const auto id = static_cast<std::uint64_t>(events.transcripts.size());
            pair.source = {.rname = "chr1",
                           .gid = source,
                           .pos = 100000 + g * 1000 + p % 3,
                           .transcript_id = id,
                           .tid = 0,
                           .flag = 8,
                           .strand = true};
            pair.sink = {.rname = "chr5",
                         .gid = sink,
                         .pos = 500000 + g * 1000 - p % 2,
                         .transcript_id = id,
                         .tid = 4,
                         .flag = 0,
                         .strand = false};
            pair.mapqs_before = std::vector<std::uint8_t>{60, 59};
            pair.mapqs_after = std::vector<std::uint8_t>{60};
            pair.identities_before = std::vector<float>{0.99f, 0.97f};
            pair.identities_after = std::vector<float>{0.98f};
            pair.total_transcript_count = 40;
            group_pairs.push_back(std::move(pair));
            events.transcripts.push_back(std::move(read));
        }
        // `emplace_back` returns the stored vector, and the group's refs point into it, so
        // `events.pairs` must outlive the groups.
        group.pairs = types::PairRefs::to(events.pairs.emplace_back(std::move(group_pairs)));
        events.groups.push_back(std::move(group));
    }
    return events;
}

void BM_GradeAndLineFromSharedEvidence(benchmark::State& state) {
    // Events are built before timing starts; state.range(0) sets the reads per event (2, 16 or
    // 256).
    const Events events = make_events(256, static_cast<int>(state.range(0)));
    const cli::Settings settings;
    // The annotation is default-constructed and holds nothing, so no lookup in it finds a gene.
    const annotation::Annotation annotation;
    std::string batch;
    for (auto _ : state) {
        batch.clear();
        for (const auto& group : events.groups) {
            // The evidence is worked out once and passed to both `score_evidence` and
            // `append_bed_line`.
            const auto evidence = cluster::GroupEvidence::of(group, events.transcripts);
            const auto quality = cluster::score_evidence(evidence, settings, &annotation);
            const cluster::FullCoordinates ac[] = {group.get_full_coordinates()};
            cluster::append_bed_line(batch, group, evidence, events.transcripts, ac, quality);
            batch += '\n';
        }
        // DoNotOptimize keeps the batch's contents from being optimized away.
        benchmark::DoNotOptimize(batch.data());
    }
    // Items are events, so the reported rate is events per second.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(events.groups.size()));
}

void BM_ScoreThenLineEachOnItsOwn(benchmark::State& state) {
    const Events events = make_events(256, static_cast<int>(state.range(0)));
    const cli::Settings settings;
    const annotation::Annotation annotation;
    std::string batch;
    for (auto _ : state) {
        batch.clear();
        for (const auto& group : events.groups) {
            // The same steps as the shared path, except that the line comes back as a string and
            // is then appended.
            const auto quality = group.score(&settings, events.transcripts, &annotation);
            const cluster::FullCoordinates ac[] = {group.get_full_coordinates()};
            batch += group.to_bed_line(events.transcripts, settings, ac, annotation, quality);
            batch += '\n';
        }
        benchmark::DoNotOptimize(batch.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(events.groups.size()));
}

void BM_PromFilter(benchmark::State& state) {
    // Here state.range(0) is the number of events, each of 4 reads; sources cycle over 50 genes
    // and sinks over 7, so each gene appears in many events.
    const Events events = make_events(static_cast<int>(state.range(0)), 4);
    cli::Settings settings;
    settings.prom_filter = 2;
    const annotation::Annotation annotation;
    for (auto _ : state) {
        // The filter takes the groups by non-const reference, so each round filters a fresh copy,
        // made while timing is paused.
        state.PauseTiming();
        auto groups = events.groups;
        state.ResumeTiming();
        benchmark::DoNotOptimize(bam_scanner::prom_filter_groups(groups, events.transcripts, settings, annotation));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

// The two paths run on the same arguments, 2, 16 and 256 reads per event, so their rates can be
// compared.
BENCHMARK(BM_GradeAndLineFromSharedEvidence)->Arg(2)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScoreThenLineEachOnItsOwn)->Arg(2)->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PromFilter)->Arg(10000)->Unit(benchmark::kMillisecond);
