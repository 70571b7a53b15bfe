#include "transcript/cigar_walk.hpp"

#include <cstdlib>
#include <string>
#include <utility>

#include "transcript/cigar.hpp"

#include "util/stop.hpp"

namespace tessaly::transcript {
namespace {

bool consumes_reference(CigarKind kind) {
    return kind == CigarKind::Match || kind == CigarKind::Deletion || kind == CigarKind::Skip ||
           kind == CigarKind::SequenceMatch || kind == CigarKind::Mismatch;
}

// The usual source of an "M" in an SA entry, said on a line of its own after
// the message: minimap2 keeps M in the CIGARs of its SA tags even with --eqx.
constexpr std::string_view SA_MATCH_HINT =
    "\nminimap2 writes M in its SA tags even with --eqx: rebuild them with scripts/rewrite_sa_tags.py "
    "(README.md, \"Reads aligned with minimap2\" under \"Inputs\")";

}  // namespace

void stop_on_match_operation(const Segment& segment, std::string_view why) {
    std::string cigar;
    if (segment.strand) {
        for (const auto& op : segment.ops) append_cigar_op(cigar, op);
    } else {
        for (auto it = segment.ops.rbegin(); it != segment.ops.rend(); ++it) append_cigar_op(cigar, *it);
    }
    std::string message =
        "Method assumes alignment CIGAR strings use seq match/mismatch (=/X) instead of "
        "alignment match (M). Cigar: " +
        cigar + std::string(why);
    if (segment.supplementary) message += SA_MATCH_HINT;
    util::stop(std::move(message));
}

namespace {

// Cursor state of one walk. Every position it computes lies between the
// segment's start and its end, which the caller has checked to fit.
struct Walk {
    const Segment& segment;
    std::int32_t tid;
    std::int32_t min_segment_length;
    std::vector<types::Interval>& blocks;
    std::int64_t start;  // S: the segment's leftmost position
    std::int64_t end;    // E: S plus the reference span
    std::int64_t r, bs, q = 0, qs = 0;
    std::uint32_t err = 0;

    void close_block() {
        const std::int64_t qlen = std::llabs(q - qs);
        if (qlen < min_segment_length) return;
        types::Interval& block = blocks.emplace_back();
        block.rname = segment.rname;
        block.tid = tid;
        if (segment.strand) {
            block.pos = bs;
            block.end = r;
        } else {
            // the walk ran backwards: mirror its coordinates onto the reference
            // (start + end - r, grouped so that no sum leaves the range)
            block.pos = start + (end - r);
            block.end = start + (end - bs);
        }
        block.qstart = qs;
        block.qend = q;
        block.strand = segment.strand;
        block.sa = segment.supplementary;
        const auto edits = static_cast<std::uint16_t>(err);
        block.nm = edits;
        block.mapq = segment.mapq;
        block.identity =
            qlen == 0 ? 0.0f : static_cast<float>(1.0 - static_cast<double>(edits) / static_cast<double>(qlen));
    }

    void step(const CigarOp& op) {
        const std::int64_t n = op.length;
        switch (op.kind) {
            case CigarKind::Match:
                stop_on_match_operation(segment);
            case CigarKind::Insertion:
                q += n;
                err += op.length;
                break;
            case CigarKind::Deletion:
                r += n;
                err += op.length;
                break;
            case CigarKind::Skip:
                close_block();
                r += n;
                bs = r;
                qs = q;
                err = 0;
                break;
            case CigarKind::SoftClip:
                // only a clip before the first read base moves the read axis
                if (q == 0 && qs == 0) q = qs = n;
                break;
            case CigarKind::HardClip:
            case CigarKind::Pad:
                break;
            case CigarKind::SequenceMatch:
                r += n;
                q += n;
                break;
            case CigarKind::Mismatch:
                r += n;
                q += n;
                err += op.length;
                break;
        }
    }
};

}  // namespace

WalkResult walk_cigar(const Segment& segment, std::int32_t tid, std::int32_t min_segment_length,
                      std::vector<types::Interval>& blocks) {
    // The reference span and the sum of all lengths (which bounds the read
    // axis) must fit, and so must the segment's end.
    std::int64_t span = 0, all = 0, end = 0;
    for (const auto& op : segment.ops) {
        if (consumes_reference(op.kind) && __builtin_add_overflow(span, std::int64_t{op.length}, &span)) {
            return WalkResult::OutOfRange;
        }
        if (__builtin_add_overflow(all, std::int64_t{op.length}, &all)) return WalkResult::OutOfRange;
    }
    if (__builtin_add_overflow(segment.pos, span, &end)) return WalkResult::OutOfRange;
    Walk walk{segment, tid, min_segment_length, blocks, segment.pos, end, segment.pos, segment.pos};
    if (segment.strand) {
        for (const auto& op : segment.ops) walk.step(op);
    } else {
        for (auto it = segment.ops.rbegin(); it != segment.ops.rend(); ++it) walk.step(*it);
    }
    walk.close_block();
    return WalkResult::Walked;
}

}  // namespace tessaly::transcript
