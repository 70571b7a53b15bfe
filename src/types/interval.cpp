/*
 * Turns an annotation node into a read block, writes a block's text form into a caller's string,
 * and writes its debug form. `to_string` is `format` into a fresh string, and `format` appends
 * each number in place with `append_decimal`.
 */
#include "types/interval.hpp"

#include <iterator>

#include "types/annotation_records.hpp"
#include "util/debug_form.hpp"
#include "util/number_format.hpp"

namespace tessaly::types {

Interval Interval::from_inode(const INode& node) {
    // The fields set nowhere below keep their defaults: tid -1, query range 0-0, no nm, mapq or
    // identity, and sa false.
    Interval block;
    block.rname = node.metadata.rname;
    block.pos = node.first;
    // `last` + 1 wraps like 32-bit arithmetic at the top of the range.
    block.end = static_cast<std::int32_t>(static_cast<std::uint32_t>(node.last) + 1u);
    block.strand = node.metadata.strand;
    block.gid = node.metadata.id;
    return block;
}

void Interval::format(std::string& out) const {
    // The transcripts files hold millions of numbers: none makes a string.
    const auto number = [&out](auto value) { util::append_decimal(out, value); };
    out += rname;
    // The sign and a colon follow the name directly, as in "chr1+:".
    out += strand ? "+:" : "-:";
    number(pos);
    out += '-';
    number(end);
    out += ":qpos:";
    number(qstart);
    out += '-';
    number(qend);
    out += ':';
    // The label may itself hold ':' (for example "G1:ABC"), and a block that is not yet annotated
    // leaves it empty, giving "::false".
    out += gid;
    out += sa ? ":true" : ":false";
    // The NM and MQ parts are written only when the value is present, so a block without them ends
    // at ":true" or ":false".
    if (nm) {
        out += ":NM";
        number(*nm);
    }
    if (mapq) {
        out += ":MQ";
        number(*mapq);
    }
}

std::string Interval::to_string() const {
    std::string out;
    format(out);
    return out;
}

void debug_append(std::string& out, const Interval& interval) {
    util::DebugRecord(out, "Interval")
        .field("rname", interval.rname)
        .field("tid", interval.tid)
        .field("pos", interval.pos)
        .field("end", interval.end)
        .field("qstart", interval.qstart)
        .field("qend", interval.qend)
        .field("strand", interval.strand)
        .field("gid", interval.gid)
        .field("sa", interval.sa)
        .field("nm", interval.nm)
        .field("mapq", interval.mapq)
        .field("identity", interval.identity)
        .finish();
}

}  // namespace tessaly::types
