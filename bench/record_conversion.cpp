// Times the conversion of alignment records into annotated transcripts on
// one thread, without reading or decompressing: the first READS records of a
// BAM are read into batches once, then every round converts all batches.
// Prints the fastest and the median round in nanoseconds a record, of wall
// time and of the thread's CPU time (which a busy machine disturbs less).
//   record_conversion <gtf or cache> <bam> [reads (default 200000)] [rounds (default 7)] [novel]
// With the word "novel" last, blocks without an exon hit are collected as
// with --novel-exon-discovery, into a new segment set every round.
// Wall times on a shared machine are noisy; the fastest round is the figure
// to compare between builds.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "annotation/load.hpp"
#include "bam_scanner/record_conversion.hpp"
#include "bamstream/hts_handles.hpp"
#include "bamstream/record_batch.hpp"
#include "cli/settings.hpp"

namespace {

using namespace tessaly;
using Clock = std::chrono::steady_clock;

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "record_conversion: %s\n", message.c_str());
    std::exit(1);
}

struct Input {
    std::vector<bamstream::RecordBatch> batches;
    std::shared_ptr<std::vector<std::string>> names = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<transcript::NameToTid> ids = std::make_shared<transcript::NameToTid>();
    std::size_t records = 0;
};

Input read_batches(const char* path, std::size_t reads, std::size_t batch_size) {
    bamstream::HtsFilePtr file(sam_open(path, "r"));
    if (!file) fail(std::string("cannot open ") + path);
    bamstream::HeaderPtr header(sam_hdr_read(file.get()));
    if (!header) fail(std::string("cannot read the header of ") + path);
    Input input;
    for (int tid = 0; tid < sam_hdr_nref(header.get()); ++tid) {
        input.names->emplace_back(sam_hdr_tid2name(header.get(), tid));
        input.ids->emplace(input.names->back(), tid);
    }
    // CRAM records come with "M" operations, split by their MD tag as a run does.
    const auto match_ops =
        hts_get_format(file.get())->format == cram ? bamstream::MatchOps::SplitByMd : bamstream::MatchOps::AsRecorded;
    const bamstream::RecordPtr record = bamstream::make_record();
    while (input.records < reads) {
        if (input.batches.empty() || input.batches.back().size() >= batch_size) input.batches.emplace_back(batch_size);
        if (sam_read1(file.get(), header.get(), record.get()) < 0) break;
        input.batches.back().add(*record, match_ops);
        ++input.records;
    }
    return input;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) fail("usage: record_conversion <gtf or cache> <bam> [reads] [rounds] [novel]");
    const std::size_t reads = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 200000;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 7;
    const bool novel = argc > 5 && std::string(argv[5]) == "novel";

    cli::Settings settings;
    auto loaded = annotation::load_annotation(argv[1], settings.transcript_support_level, settings.allow_lnc_rna);
    if (!loaded) fail("cannot load the annotation: " + loaded.error().debug());
    const auto annotation = std::make_shared<const annotation::Annotation>(std::move(loaded).value());
    const Input input = read_batches(argv[2], reads, settings.batch_size);
    std::printf("%zu records in %zu batches\n", input.records, input.batches.size());

    const bam_scanner::RecordConversionData data{annotation, input.names, input.ids,
                                                 std::make_shared<bam_scanner::RunCounters>(), novel};
    std::vector<double> ns_per_record;
    std::vector<double> cpu_ns_per_record;
    std::size_t kept = 0;
    for (int round = 0; round < rounds; ++round) {
        kept = 0;
        unannotated::LockedSegmentSet segments;
        // The collector's counting is part of every record's cost, though it
        // runs on a thread of its own in a real run.
        transcript::GeneCounts gene_counts;
        const auto start = Clock::now();
        const double cpu_start = thread_cpu_seconds();
        for (const auto& batch : input.batches) {
            const auto results = bam_scanner::records_to_transcripts(batch, segments, data, settings.min_segment_length,
                                                                     nullptr, settings);
            kept += results.transcripts.size();
            results.gene_mentions.add_to(gene_counts, unannotated::SegmentNumbering{});
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        ns_per_record.push_back(seconds * 1e9 / static_cast<double>(input.records));
        cpu_ns_per_record.push_back((thread_cpu_seconds() - cpu_start) * 1e9 / static_cast<double>(input.records));
    }
    std::sort(ns_per_record.begin(), ns_per_record.end());
    std::sort(cpu_ns_per_record.begin(), cpu_ns_per_record.end());
    std::printf("kept %zu; ns a record: fastest %.0f, median %.0f; CPU ns a record: fastest %.0f, median %.0f\n", kept,
                ns_per_record.front(), ns_per_record[ns_per_record.size() / 2], cpu_ns_per_record.front(),
                cpu_ns_per_record[cpu_ns_per_record.size() / 2]);
}
