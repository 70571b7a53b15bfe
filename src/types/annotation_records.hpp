#pragma once
// The records in which the gene annotation travels through the program: one
// feature as read from a GTF or a cache (`TaggedIntervalMeta`), the node of
// the annotation's interval trees (`INode`), the key of every per-reference
// map (`ReferenceRegion`) and the clustered node of novel exon discovery.
// Annotation features hold closed ranges: `first` and `last` both belong to it.

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tags/tags_impl.hpp"
#include "types/tag_codes.hpp"
#include "util/nullable_optional.hpp"
#include "util/shared_text.hpp"

namespace tessaly::types {

// The containers the records are made of.
using util::NullableOptional;
using util::RecentText;
using util::SharedText;

// The gene type of a record: a code of the fixed vocabulary (`Known`), or the
// text of a type outside it (`Other`). The variant order is part of the cache.
// Held as one shared text, the variant's index byte and then the code or the
// text, so that a record keeps one word for it and neighbouring records share
// it; a default-made value holds none (`is_null`), the absent state of an
// optional gene type (NullableOptional).
class GeneTypeValue {
public:
    GeneTypeValue() = default;
    [[nodiscard]] static GeneTypeValue known(tags::GeneType code);
    [[nodiscard]] static GeneTypeValue other(std::string_view text);

    // The held form of a Known code or of an Other text, written into
    // `scratch`: to be shared through a RecentText and taken by `from_encoded`.
    [[nodiscard]] static std::string_view encode_known(tags::GeneType code, std::string& scratch);
    [[nodiscard]] static std::string_view encode_other(std::string_view text, std::string& scratch);
    [[nodiscard]] static GeneTypeValue from_encoded(SharedText encoded) {
        GeneTypeValue value;
        value.encoded_ = std::move(encoded);
        return value;
    }

    [[nodiscard]] bool is_null() const noexcept { return encoded_.empty(); }
    // The code when the type is `Known`, else nothing.
    [[nodiscard]] std::optional<tags::GeneType> known_code() const {
        if (is_null() || encoded_.view()[0] != KNOWN) return std::nullopt;
        return static_cast<tags::GeneType>(static_cast<unsigned char>(encoded_.view()[1]));
    }
    // The text when the type is `Other`, else nothing.
    [[nodiscard]] std::optional<std::string_view> other_text() const {
        if (is_null() || encoded_.view()[0] != OTHER) return std::nullopt;
        return encoded_.view().substr(1);
    }

    bool operator==(const GeneTypeValue&) const = default;

private:
    static constexpr char KNOWN = 0;
    static constexpr char OTHER = 1;
    SharedText encoded_;
};

// Known(22) / Other("x")
void debug_append(std::string& out, const GeneTypeValue& value);

// What is known of one feature besides its coordinates. The texts are shared
// between the records that repeat them.
struct IntervalMeta {
    SharedText rname;    // reference sequence name
    SharedText id;       // gene id ":" gene name (or a block's gene label)
    SharedText feature;  // "gene", "exon", "UTR"; "N/A" for nodes made from read blocks
    bool strand = true;  // true for "+"
    NullableOptional<GeneTypeValue> gene_type;
    NullableOptional<TagCodes> tags;  // tag codes, in row order

    bool operator==(const IntervalMeta&) const = default;
};

void debug_append(std::string& out, const IntervalMeta& meta);

// The texts of the record read last, for sharing with the next one; one per
// stream of records.
struct RecentTexts {
    RecentText rname;
    RecentText id;
    RecentText feature;
    RecentText gene_type;
    RecentText tags;
    // Scratch space for building a record's texts, reused from record to record.
    std::string id_scratch;
    std::vector<std::uint8_t> tag_scratch;
    std::string encoded_scratch;  // held forms of gene types and tag lists
};

// One annotation feature: the unit of the GTF reader and of the binary cache.
struct TaggedIntervalMeta {
    std::int32_t first = 0;  // 0-based first position
    std::int32_t last = 0;   // 0-based last position, closed
    IntervalMeta meta;

    bool operator==(const TaggedIntervalMeta&) const = default;
};

void debug_append(std::string& out, const TaggedIntervalMeta& record);

// One reference sequence on one strand; keys every per-region map.
struct ReferenceRegion {
    std::string rname;
    bool strand = true;  // true for "+"

    // Sets the strand; copies the name only when it differs, so a loop over
    // the records of one reference reuses one region object.
    void update(std::string_view name, bool new_strand);

    // The name followed by "+" or "-".
    [[nodiscard]] std::string format() const;

    bool operator==(const ReferenceRegion&) const = default;
};

// A region borrowed from other texts, for lookups that must not copy the name.
struct ReferenceRegionView {
    std::string_view rname;
    bool strand = true;
};

// Hash and equality over name and strand, usable with either form of region
// (heterogeneous lookup in unordered maps keyed by ReferenceRegion).
struct ReferenceRegionHash {
    using is_transparent = void;
    [[nodiscard]] std::size_t operator()(const ReferenceRegionView& region) const noexcept {
        std::size_t h = std::hash<std::string_view>{}(region.rname);
        return (h << 1) ^ (h >> (sizeof(std::size_t) * 8 - 1)) ^ static_cast<std::size_t>(region.strand);
    }
    [[nodiscard]] std::size_t operator()(const ReferenceRegion& region) const noexcept {
        return (*this)(ReferenceRegionView{region.rname, region.strand});
    }
};
struct ReferenceRegionEqual {
    using is_transparent = void;
    template <class A, class B>
    [[nodiscard]] bool operator()(const A& a, const B& b) const noexcept {
        return a.strand == b.strand && std::string_view(a.rname) == std::string_view(b.rname);
    }
};

// ReferenceRegion { rname: "chr1", strand: true }
void debug_append(std::string& out, const ReferenceRegion& region);

// The features that the annotation step tells apart by name; the trees keep
// each node's kind beside its range, so telling them apart reads no text.
enum class FeatureKind : std::uint8_t { Other, Gene, Exon };

// "gene" and "exon" (exactly), every other name Other.
[[nodiscard]] inline FeatureKind feature_kind(std::string_view feature) {
    if (feature == "gene") return FeatureKind::Gene;
    if (feature == "exon") return FeatureKind::Exon;
    return FeatureKind::Other;
}

// One node of the annotation's interval trees and gene lists. The trees keep
// their links and subtree bounds beside the nodes (annotation::IntervalTree),
// so a node is the same value inside a tree and out of it.
struct INode {
    std::int32_t first = 0;
    std::int32_t last = 0;  // closed
    IntervalMeta metadata;

    INode() = default;
    INode(std::int32_t first_pos, std::int32_t last_pos, IntervalMeta meta)
        : first(first_pos), last(last_pos), metadata(std::move(meta)) {}

    // The node of a read block (`pos`..`end` half-open). Its closed `last` is
    // the block's exclusive `end`, so it covers one position more than the
    // block; the given feature, the block's label as `id`, no gene type, no
    // tags.
    template <class Block>
    [[nodiscard]] static INode from_interval(const Block& block, const SharedText& feature) {
        IntervalMeta meta;
        meta.rname = block.rname;
        meta.id = block.gid;
        meta.feature = feature;
        meta.strand = block.strand;
        return INode(static_cast<std::int32_t>(block.pos), static_cast<std::int32_t>(block.end), std::move(meta));
    }

    // Equality of the feature: coordinates and metadata.
    [[nodiscard]] bool same_feature(const INode& other) const {
        return first == other.first && last == other.last && metadata == other.metadata;
    }
};

void debug_append(std::string& out, const INode& node);

// The total order of nodes: reference name (bytes, a prefix first), strand
// ("-" first), first, last, id (bytes), feature (bytes). Gene type and tags
// take no part.
[[nodiscard]] inline std::strong_ordering inode_cmp(const INode& a, const INode& b) {
    // std::string compares bytes as unsigned, a proper prefix first.
    if (const int c = a.metadata.rname.compare(b.metadata.rname); c != 0) return c <=> 0;
    if (const auto c = a.metadata.strand <=> b.metadata.strand; c != 0) return c;
    if (const auto c = a.first <=> b.first; c != 0) return c;
    if (const auto c = a.last <=> b.last; c != 0) return c;
    if (const int c = a.metadata.id.compare(b.metadata.id); c != 0) return c <=> 0;
    return a.metadata.feature.compare(b.metadata.feature) <=> 0;
}

// True when `node`, next in `inode_cmp` order, joins a run of merged nodes
// with the metadata `run` and the closed end `run_last`: it is on the run's
// reference and strand and starts at or before that end.
[[nodiscard]] inline bool joins_run(const IntervalMeta& run, std::int32_t run_last, const INode& node) {
    return run.rname == node.metadata.rname && run.strand == node.metadata.strand && node.first <= run_last;
}

// Appends `node` to `runs`, a list in `inode_cmp` order being collapsed: a
// node that joins the last run (`joins_run`) only extends it; any other node
// opens a new run (a copy). `Nodes` is a vector of INode of any allocator.
template <class Nodes>
void append_collapsed(Nodes& runs, const INode& node) {
    if (!runs.empty()) {
        INode& run = runs.back();
        if (joins_run(run.metadata, run.last, node)) {
            run.last = std::max(run.last, node.last);
            return;
        }
    }
    runs.emplace_back(node.first, node.last, node.metadata);
}

// A new list of the nodes sorted by `inode_cmp` (stable), in which nodes of
// one reference and strand that share a position are merged: a run keeps the
// `first` and metadata of the node that opened it, only its `last` grows.
[[nodiscard]] std::vector<INode> sorted_collapsed_interval_set(std::span<const INode> nodes);
[[nodiscard]] inline std::vector<INode> sorted_collapsed_interval_set(const std::vector<INode>& nodes) {
    return sorted_collapsed_interval_set(std::span<const INode>(nodes));
}
// The same over borrowed nodes (reordered in place); only the node that opens
// each run is copied.
[[nodiscard]] std::vector<INode> sorted_collapsed_interval_set(std::vector<const INode*>& nodes);

// True when the closed ranges of two nodes share at least one position.
[[nodiscard]] inline bool closed_ranges_overlap(std::int32_t first_a, std::int32_t last_a, std::int32_t first_b,
                                                std::int32_t last_b) {
    // 64-bit so that a `last` at the top of the 32-bit range cannot wrap.
    return std::min<std::int64_t>(std::int64_t{last_a} + 1, std::int64_t{last_b} + 1) -
               std::max<std::int64_t>(first_a, first_b) >
           0;
}

}  // namespace tessaly::types

template <>
struct std::hash<tessaly::types::ReferenceRegion> {
    std::size_t operator()(const tessaly::types::ReferenceRegion& region) const noexcept {
        return tessaly::types::ReferenceRegionHash{}(region);
    }
};
