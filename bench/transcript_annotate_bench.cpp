// Annotation of long-read transcripts on a GENCODE-like annotation: genes
// with several isoforms listing shared exons (so each exon appears once per
// isoform, as in GTF), UTR rows, neighbours that overlap on both strands,
// and reads that follow 3 to 9 exons of one isoform with ragged edges; one
// read in ten joins two genes. Reports transcripts per second of one thread
// (and of several threads, each with its own batch).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "annotation/load.hpp"
#include "transcript/annotate_transcript.hpp"
#include "transcript/block_order.hpp"

namespace {

using namespace tessaly;

// 6 × 1500 = 9,000 genes in all.
constexpr int CHROMOSOMES = 6;
constexpr int GENES_PER_CHROMOSOME = 1500;
constexpr int GENE_SPACING = 40000;  // gene starts; genes span up to ~60 kb, so neighbours overlap
constexpr int ISOFORMS = 4;
// Reads per batch. It is also the factor behind the item and rate counters.
constexpr std::size_t BATCH = 4096;

struct GeneModel {
    std::string rname;
    bool strand;
    std::string id;
    // Ascending and non-overlapping, as built in Fixture().
    std::vector<std::pair<std::int32_t, std::int32_t>> exons;  // closed ranges
};

// Every row, whatever its feature, uses the gene id and gene_type protein_coding. No row carries a
// transcript id.
types::TaggedIntervalMeta record(const GeneModel& gene, std::int32_t first, std::int32_t last, const char* feature) {
    types::TaggedIntervalMeta r;
    r.first = first;
    r.last = last;
    r.meta.rname = gene.rname;
    r.meta.id = gene.id;
    r.meta.feature = feature;
    r.meta.strand = gene.strand;
    r.meta.gene_type = types::GeneTypeValue::other("protein_coding");
    return r;
}

// The fixed seed 7 gives the same annotation every run. name_to_tid maps chrN to N-1.
struct Fixture {
    annotation::Annotation annotation;
    std::vector<GeneModel> genes;
    transcript::NameToTid name_to_tid;

    Fixture() {
        std::mt19937 rng(7);
        std::vector<types::TaggedIntervalMeta> records;
        for (int c = 0; c < CHROMOSOMES; ++c) {
            const std::string rname = "chr" + std::to_string(c + 1);
            name_to_tid.emplace(rname, c);
            for (int g = 0; g < GENES_PER_CHROMOSOME; ++g) {
                GeneModel gene{rname,
                               rng() % 2 == 0,
                               "ENSG" + std::to_string(10000000 + c * GENES_PER_CHROMOSOME + g) + ".7:GENE" +
                                   std::to_string(c * GENES_PER_CHROMOSOME + g),
                               {}};
                // Starts at 40,000·g plus 0 to 4,999. It has 6 to 17 exons of 80 to 329 bases with
                // introns of 300 to 4,299.
                std::int32_t at = g * GENE_SPACING + static_cast<std::int32_t>(rng() % 5000);
                const int exon_count = 6 + static_cast<int>(rng() % 12);
                for (int e = 0; e < exon_count; ++e) {
                    const std::int32_t length = 80 + static_cast<std::int32_t>(rng() % 250);
                    gene.exons.emplace_back(at, at + length - 1);
                    at += length + 300 + static_cast<std::int32_t>(rng() % 4000);
                }
                records.push_back(record(gene, gene.exons.front().first, gene.exons.back().second, "gene"));
                // Isoform 0 lists every exon; isoforms 1 to 3 drop each exon with chance 1/5. An
                // exon can therefore appear up to four times. Each isoform adds a UTR over the
                // first half of the first exon.
                for (int iso = 0; iso < ISOFORMS; ++iso) {
                    for (std::size_t e = 0; e < gene.exons.size(); ++e) {
                        if (iso > 0 && rng() % 5 == 0) continue;  // isoforms skip some exons
                        records.push_back(record(gene, gene.exons[e].first, gene.exons[e].second, "exon"));
                    }
                    const auto& [first, last] = gene.exons.front();
                    records.push_back(record(gene, first, first + (last - first) / 2, "UTR"));
                }
                genes.push_back(std::move(gene));
            }
        }
        annotation = annotation::build_annotation(std::move(records));
    }

    // Blocks along consecutive exons of one gene, starting at read offset `q`.
    void add_blocks(const GeneModel& gene, std::mt19937& rng, std::int64_t& q,
                    std::vector<types::Interval>& out) const {
        // Genes have at least 6 exons, so n is 3 to 9 and start + n never passes the end. Example:
        // 6 exons and a draw of 9 give n = 6 and start 0.
        const std::size_t n = std::min<std::size_t>(gene.exons.size(), 3 + rng() % 7);
        const std::size_t start = rng() % (gene.exons.size() - n + 1);
        for (std::size_t e = start; e < start + n; ++e) {
            types::Interval b;
            b.rname = gene.rname;
            b.tid = name_to_tid.at(gene.rname);
            b.strand = gene.strand;
            // Each edge moves by -3 to +3. end is exclusive, hence the + 1 on the closed exon end.
            // q advances by the block length, so query offsets are contiguous, also across a
            // second gene.
            b.pos = gene.exons[e].first + static_cast<std::int64_t>(rng() % 7) - 3;
            b.end = gene.exons[e].second + 1 + static_cast<std::int64_t>(rng() % 7) - 3;
            b.qstart = q;
            q += b.end - b.pos;
            b.qend = q;
            b.nm = 2;
            b.mapq = 60;
            b.identity = 0.98f;
            out.push_back(std::move(b));
        }
    }

    // Deterministic for a seed. One read in ten takes a second random gene, which can be the same
    // gene. sort_blocks then orders the combined blocks.
    std::vector<transcript::Transcript> reads(std::size_t count, unsigned seed) const {
        std::mt19937 rng(seed);
        std::vector<transcript::Transcript> batch(count);
        for (std::size_t i = 0; i < count; ++i) {
            auto& t = batch[i];
            t.name = "m64012_190920_173625/" + std::to_string(i) + "/ccs";
            std::int64_t q = 0;
            add_blocks(genes[rng() % genes.size()], rng, q, t.intervals);
            if (rng() % 10 == 0) add_blocks(genes[rng() % genes.size()], rng, q, t.intervals);
            transcript::sort_blocks(t.intervals);
        }
        return batch;
    }
};

// Built once on first use; C++11 makes the local static's initialisation thread-safe. Benchmark
// threads then share it read-only.
const Fixture& fixture() {
    static const Fixture f;
    return f;
}

void annotate_batches(benchmark::State& state, bool novel_exon_discovery) {
    const Fixture& f = fixture();
    // The seed depends on the thread, so each thread annotates its own reads.
    const auto templates = f.reads(BATCH, 11 + static_cast<unsigned>(state.thread_index()));
    // Lives for the whole run of this function, so segments found with novel exon discovery carry
    // over between iterations.
    unannotated::LockedSegmentSet shared;
    unannotated::BatchSegments segments(shared);
    cli::Settings settings;
    for (auto _ : state) {
        // annotate_transcript changes transcripts in place, so each iteration starts from an
        // untimed copy.
        state.PauseTiming();
        auto batch = templates;  // fresh transcripts, as the record conversion makes them
        state.ResumeTiming();
        for (auto& t : batch) {
            transcript::annotate_transcript(t, f.annotation, novel_exon_discovery, segments, f.name_to_tid, &settings);
        }
        benchmark::DoNotOptimize(batch.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * BATCH));
    // kIsRate divides the count by elapsed time, giving transcripts per second.
    state.counters["transcripts_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * BATCH), benchmark::Counter::kIsRate);
}

void BM_AnnotateTranscripts(benchmark::State& state) { annotate_batches(state, false); }
void BM_AnnotateTranscriptsNovelExons(benchmark::State& state) { annotate_batches(state, true); }

BENCHMARK(BM_AnnotateTranscripts)->Unit(benchmark::kMillisecond)->UseRealTime();
// UseRealTime makes the three-thread run report wall time, so its rate counts all threads
// together.
BENCHMARK(BM_AnnotateTranscripts)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(3);
BENCHMARK(BM_AnnotateTranscriptsNovelExons)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
