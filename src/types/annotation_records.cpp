/*
 * Builds a GeneTypeValue from a known code or from free text by encoding it as a marker byte plus
 * payload, writes debug forms of the annotation record types, and sorts and collapses sets of
 * interval nodes. The encode functions write into the caller's scratch string and return a view of
 * it, valid only until the scratch changes; known and other copy that view into a SharedText at
 * once.
 */
#include "types/annotation_records.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "util/debug_form.hpp"

namespace tessaly::types {

GeneTypeValue GeneTypeValue::known(tags::GeneType code) {
    std::string scratch;
    return from_encoded(SharedText(encode_known(code, scratch)));
}

GeneTypeValue GeneTypeValue::other(std::string_view text) {
    std::string scratch;
    return from_encoded(SharedText(encode_other(text, scratch)));
}

std::string_view GeneTypeValue::encode_known(tags::GeneType code, std::string& scratch) {
    scratch.assign(1, KNOWN);
    // The code's underlying value becomes the single byte after KNOWN, so an encoded known value
    // is two bytes long.
    scratch += static_cast<char>(code);
    return scratch;
}

std::string_view GeneTypeValue::encode_other(std::string_view text, std::string& scratch) {
    scratch.assign(1, OTHER);
    scratch += text;
    return scratch;
}

void debug_append(std::string& out, const GeneTypeValue& value) {
    if (const auto code = value.known_code()) {
        out += "Known(";
        util::debug_append(out, static_cast<unsigned>(*code));
    } else {
        out += "Other(";
        // Empty text is printed when there is no other text.
        util::debug_append(out, value.other_text().value_or(std::string_view()));
    }
    out += ')';
}

void debug_append(std::string& out, const IntervalMeta& meta) {
    using util::debug_append;
    util::DebugRecord(out, "IntervalMeta")
        .field("rname", meta.rname)
        .field("id", meta.id)
        .field("feature", meta.feature)
        .field("strand", meta.strand)
        .field("gene_type", meta.gene_type.to_optional())
        .field("tags", meta.tags.to_optional())
        .finish();
}

void debug_append(std::string& out, const TaggedIntervalMeta& record) {
    util::DebugRecord(out, "TaggedIntervalMeta")
        .field("first", record.first)
        .field("last", record.last)
        .field("meta", record.meta)
        .finish();
}

void ReferenceRegion::update(std::string_view name, bool new_strand) {
    strand = new_strand;
    // The strand is always updated, but the name is copied only when it differs, so a block on the
    // same reference keeps its text.
    if (rname != name) rname.assign(name);
}

// "chr1" with strand false gives "chr1-".
std::string ReferenceRegion::format() const { return rname + (strand ? "+" : "-"); }

void debug_append(std::string& out, const ReferenceRegion& region) {
    util::DebugRecord(out, "ReferenceRegion").field("rname", region.rname).field("strand", region.strand).finish();
}

void debug_append(std::string& out, const INode& node) {
    util::DebugRecord(out, "INode")
        .field("first", node.first)
        .field("last", node.last)
        .field("metadata", node.metadata)
        .finish();
}

std::vector<INode> sorted_collapsed_interval_set(std::vector<const INode*>& nodes) {
    // The caller's vector is sorted in place; stable_sort keeps nodes that inode_cmp ranks equal
    // in their given order, so append_collapsed meets ties in input order.
    std::stable_sort(nodes.begin(), nodes.end(), [](const INode* a, const INode* b) { return inode_cmp(*a, *b) < 0; });
    std::vector<INode> runs;
    runs.reserve(nodes.size() / 2);
    for (const INode* node : nodes) append_collapsed(runs, *node);
    return runs;
}

std::vector<INode> sorted_collapsed_interval_set(std::span<const INode> nodes) {
    // Sorting pointers moves no nodes; they only need to outlive this call.
    std::vector<const INode*> refs;
    refs.reserve(nodes.size());
    for (const INode& node : nodes) refs.push_back(&node);
    return sorted_collapsed_interval_set(refs);
}

}  // namespace tessaly::types
