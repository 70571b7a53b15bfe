#include "types/annotation_records.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "util/debug_form.hpp"

namespace tessaly::types {

void debug_append(std::string& out, const GeneTypeValue& value) {
    if (const auto code = value.known_code()) {
        out += "Known(";
        util::debug_append(out, static_cast<unsigned>(*code));
    } else {
        out += "Other(";
        util::debug_append(out, *value.other_text());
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
        .field("gene_type", meta.gene_type)
        .field("tags", meta.tags)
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
    if (rname != name) rname.assign(name);
}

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

std::strong_ordering inode_cmp(const INode& a, const INode& b) {
    // std::string compares bytes as unsigned, a proper prefix first.
    if (auto c = a.metadata.rname.compare(b.metadata.rname); c != 0) return c <=> 0;
    if (auto c = a.metadata.strand <=> b.metadata.strand; c != 0) return c;
    if (auto c = a.first <=> b.first; c != 0) return c;
    if (auto c = a.last <=> b.last; c != 0) return c;
    if (auto c = a.metadata.id.compare(b.metadata.id); c != 0) return c <=> 0;
    return a.metadata.feature.compare(b.metadata.feature) <=> 0;
}

std::vector<INode> sorted_collapsed_interval_set(const std::vector<INode>& nodes) {
    std::vector<INode> sorted = nodes;
    std::stable_sort(sorted.begin(), sorted.end(), [](const INode& a, const INode& b) { return inode_cmp(a, b) < 0; });
    std::vector<INode> runs;
    runs.reserve(nodes.size() / 2);
    for (INode& node : sorted) {
        if (!runs.empty()) {
            INode& run = runs.back();
            if (run.metadata.rname == node.metadata.rname && run.metadata.strand == node.metadata.strand &&
                node.first <= run.last) {
                run.last = std::max(run.last, node.last);
                run.max_last = run.last;
                continue;
            }
        }
        runs.push_back(std::move(node));
    }
    return runs;
}

std::string ClusterINode::format() const {
    const IntervalMeta& m = inode.metadata;
    // `last` + 1 wraps like the 32-bit arithmetic it stands for.
    const auto end = static_cast<std::int32_t>(static_cast<std::uint32_t>(inode.last) + 1U);
    return fmt::format("{}{}:{}-{}|{}:{}-{}", m.rname, m.strand ? '+' : '-', inode.first, end, m.feature, m.id,
                       cluster_id);
}

void debug_append(std::string& out, const ClusterINode& node) { out += node.format(); }

}  // namespace tessaly::types
