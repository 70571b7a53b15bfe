#pragma once
// `Interval`: one aligned block of a read on the reference, with its gene
// label, strand, mapping quality and identity. Read blocks hold half-open
// ranges `pos`..`end`; annotation nodes hold closed ranges (see INode).

#include <cstdint>
#include <optional>
#include <string>

#include "util/shared_text.hpp"

namespace tessaly::types {

struct INode;

struct Interval {
    // The two texts are shared: a run keeps millions of blocks but few
    // distinct reference names and labels, and copying a block stays cheap.
    util::SharedText rname;            // reference sequence name
    util::SharedText gid;              // gene label; empty until the transcript is annotated
    std::int64_t pos = 0;              // 0-based first reference position
    std::int64_t end = 0;              // exclusive end
    std::int64_t qstart = 0;           // block start on the read, as sequenced
    std::int64_t qend = 0;             // block end on the read, exclusive
    std::optional<float> identity;     // 1 - edits / query length; may be negative
    std::int32_t tid = -1;             // reference index in the first input's header, -1 unresolved
    std::optional<std::uint16_t> nm;   // edited bases, modulo 65536
    std::optional<std::uint8_t> mapq;  // mapping quality of its alignment
    bool strand = true;                // true for '+'
    bool sa = false;                   // true when the block comes from an "SA" entry

    // The block of an annotation node: `pos` = first, `end` = last + 1, no
    // query range, no reference index, the node's id as label.
    [[nodiscard]] static Interval from_inode(const INode& node);

    // Appends the text form, e.g. chr1+:100-150:qpos:0-50:G1:ABC:false:NM2:MQ60
    void format(std::string& out) const;
    [[nodiscard]] std::string to_string() const;
};

// Interval { rname: "chr1", tid: 0, ..., identity: Some(0.96) }
void debug_append(std::string& out, const Interval& interval);

}  // namespace tessaly::types
