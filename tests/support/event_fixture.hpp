#pragma once
// Hand-made reads and breakpoint pairs for the tests of event grouping,
// scoring and reporting: transcripts given by the labels of their blocks,
// pairs that point at them, and the log records of a call.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cluster/breakpoint_pair_group.hpp"
#include "logging/logger.hpp"
#include "support/group_pairs.hpp"
#include "transcript/gtf_fixture.hpp"
#include "transcript/transcript.hpp"
#include "types/breakpoint.hpp"

namespace tessaly::test {

using transcript::testing::annotation_from_gtf;

// A read named `name` with one block per label, in order.
inline transcript::Transcript labelled_transcript(std::string name, const std::vector<std::string>& labels) {
    transcript::Transcript read;
    read.name = std::move(name);
    std::int64_t pos = 0;
    for (const std::string& label : labels) {
        types::Interval block;
        block.rname = "chr1";
        block.tid = 0;
        block.pos = pos;
        block.end = pos + 100;
        block.gid = label;
        pos += 1000;
        read.intervals.push_back(std::move(block));
    }
    return read;
}

// A junction of read `transcript_id` from chr1:1000+ to chr3:5000-, with the
// given side labels.
inline types::BreakpointPair event_pair(std::uint64_t transcript_id, std::string source_gid = "GA:A",
                                        std::string sink_gid = "GB:B") {
    types::BreakpointPair pair;
    pair.source = {.rname = "chr1",
                   .gid = std::move(source_gid),
                   .pos = 1000,
                   .transcript_id = transcript_id,
                   .tid = 0,
                   .flag = 0,
                   .strand = true};
    pair.sink = {.rname = "chr3",
                 .gid = std::move(sink_gid),
                 .pos = 5000,
                 .transcript_id = transcript_id,
                 .tid = 2,
                 .flag = 0,
                 .strand = false};
    return pair;
}

// Reads that each span two genes, and groups of their junctions. Every pair
// has a read of its own unless told otherwise, mapping qualities of 60 and
// identities of 0.99 on both sides and a `total_transcript_count` of 2, so
// that an event of two or more pairs between two genes passes every check
// of the event score under the default settings.
struct EventData {
    std::vector<transcript::Transcript> transcripts;

    // A pair of a new read whose blocks carry the two labels.
    types::BreakpointPair read_pair(const std::string& source_label, const std::string& sink_label) {
        auto pair = event_pair(transcripts.size(), source_label, sink_label);
        pair.mapqs_before = std::vector<std::uint8_t>{60};
        pair.mapqs_after = std::vector<std::uint8_t>{60};
        pair.identities_before = std::vector<float>{0.99f};
        pair.identities_after = std::vector<float>{0.99f};
        pair.total_transcript_count = 2;
        transcripts.push_back(
            labelled_transcript("read" + std::to_string(transcripts.size()), {source_label, sink_label}));
        return pair;
    }

    // A group of `count` pairs, each of a new read.
    cluster::BreakpointPairGroup event(int count, const std::string& source_label, const std::string& sink_label) {
        std::vector<types::BreakpointPair> pairs;
        for (int i = 0; i < count; ++i) pairs.push_back(read_pair(source_label, sink_label));
        return {refs(std::move(pairs)), 0};
    }
};

// A GTF gene row of the given type; positions 1-based and inclusive.
inline std::string gene_row(std::string_view rname, int start, int end, std::string_view gene_id,
                            std::string_view gene_name, std::string_view gene_type) {
    return std::string(rname) + "\ttest\tgene\t" + std::to_string(start) + "\t" + std::to_string(end) +
           "\t.\t+\t.\tgene_id \"" + std::string(gene_id) + "\"; gene_name \"" + std::string(gene_name) +
           "\"; gene_type \"" + std::string(gene_type) + "\";\n";
}

// The log records written while `body` runs with every record of `level` or
// more severe switched on.
inline std::string logged(logging::Level level, const std::function<void()>& body) {
    logging::start(level);
    ::testing::internal::CaptureStderr();
    body();
    std::string text = ::testing::internal::GetCapturedStderr();
    logging::start(logging::Level::Error);
    return text;
}

}  // namespace tessaly::test
