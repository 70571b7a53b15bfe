#pragma once
// Building the transcript of one alignment record: its primary alignment and
// the entries of its "SA" tag as segments, cut into blocks and sorted into
// block order. Genes are assigned afterwards.

#include <cstdint>
#include <string>
#include <vector>

#include <htslib/sam.h>

#include "bamstream/aux_fields.hpp"
#include "bamstream/record_batch.hpp"
#include "transcript/block_hits.hpp"
#include "transcript/segment.hpp"
#include "transcript/transcript.hpp"
#include "util/shared_text.hpp"

namespace tessaly::transcript {

// Buffers reused from one record to the next.
struct RecordScratch {
    std::vector<Segment> segments;
    util::RecentText reference_names;  // of the primary records: one copy of each name per thread
    std::vector<CigarOp> split_ops;    // the primary CIGAR with its "M" operations split by MD
};

// Makes `transcript` the transcript of `record`, replacing all its content
// but `gene` and keeping its buffers for reuse (with `scratch`); `gene` is
// left for `annotate_transcript`, which always sets it, to write into the
// buffer it already has. Reference names of the primary alignment come
// from `target_names`; every segment's reference name must be in
// `name_to_tid`. With `MatchOps::SplitByMd`, the record's "M" operations are
// first split into "="/"X" runs with its MD tag. Stops the batch job on
// malformed input: a negative reference index, an unknown reference name, a
// bad "SA" entry, an "M" operation (or an MD tag that does not fit the
// CIGAR), an alignment that would end past the largest 64-bit position, an
// "SA" or "im" tag that is not text.
// `tags` are the record's own (`bamstream::find_conversion_tags`).
void from_record(const bam1_t& record, const bamstream::ConversionTags& tags, bamstream::MatchOps match_ops,
                 const std::vector<std::string>& target_names, const NameToTid& name_to_tid,
                 std::int32_t min_segment_length, RecordScratch& scratch, Transcript& transcript);

// The text of the record's "SA" tag, or nullptr when it has none; stops when
// the tag is not of text type.
[[nodiscard]] const char* sa_tag_text(const bamstream::ConversionTags& tags);

}  // namespace tessaly::transcript
