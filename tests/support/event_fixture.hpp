#pragma once
// Hand-made reads and breakpoint pairs for the tests of event grouping,
// scoring and reporting: transcripts given by the labels of their blocks,
// pairs that point at them, and the log records of a call.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "logging/logger.hpp"
#include "transcript/transcript.hpp"
#include "types/breakpoint.hpp"

namespace tessaly::test {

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
    pair.source = {"chr1", 0, std::move(source_gid), 1000, transcript_id, 0, true};
    pair.sink = {"chr3", 2, std::move(sink_gid), 5000, transcript_id, 0, false};
    return pair;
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
