#include "transcript/exon_candidate.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "util/number_format.hpp"
#include "util/stop.hpp"

namespace tessaly::transcript {

namespace {

// Candidates scoring below this fraction of the best one are cut.
constexpr float TOP_CANDIDATE_FACTOR = 0.0f;

// Hits with the same closed range share a key; for non-negative coordinates
// keys order hits by first, then last.
std::int64_t coordinate_key(const Hit& hit) {
    const auto high = static_cast<std::uint64_t>(static_cast<std::uint32_t>(hit.first)) << 32;
    return static_cast<std::int64_t>(high | static_cast<std::uint64_t>(static_cast<std::int64_t>(hit.last)));
}

// A candidate with what decides its place among equally scored ones.
struct RankedCandidate {
    ExonCandidate candidate;
    std::int64_t key;
    std::size_t hit_index;
};

OverlapScore score_of(const ExonCandidate& c) { return {c.jaccard, c.isz, c.usz}; }

}  // namespace

void stop_not_comparable() { util::stop("Should be well-defined comparison; unexpected nan or inf"); }

bool ranks_before(const OverlapScore& a, const OverlapScore& b) {
    if (a.jaccard != b.jaccard) return a.jaccard > b.jaccard;
    if (a.isz != b.isz) return a.isz > b.isz;
    return a.usz > b.usz;
}

void top_exon_candidates(std::int32_t start, std::int32_t end, std::span<const Hit> hits,
                         std::vector<ExonCandidate>& out) {
    // Reused between calls of one thread, so ranking allocates nothing once warm.
    thread_local std::vector<RankedCandidate> ranked;
    ranked.clear();
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const Hit& hit = hits[i];
        if (hit.kind == types::FeatureKind::Gene) continue;
        const OverlapScore s = score_hit(hit, start, end);
        if (std::isnan(s.jaccard)) stop_not_comparable();
        ranked.push_back({{s.jaccard, s.isz, s.usz, hit.node, hit.id}, coordinate_key(hit), i});
    }
    // A total order (the hit index settles every tie), so an unstable sort
    // gives the order of a stable one and needs no buffer.
    std::sort(ranked.begin(), ranked.end(), [](const RankedCandidate& a, const RankedCandidate& b) {
        const OverlapScore sa = score_of(a.candidate);
        const OverlapScore sb = score_of(b.candidate);
        if (ranks_before(sa, sb)) return true;
        if (ranks_before(sb, sa)) return false;
        if (a.key != b.key) return a.key < b.key;
        return a.hit_index < b.hit_index;
    });

    out.clear();
    if (ranked.empty()) return;
    const float threshold = ranked.front().candidate.jaccard * TOP_CANDIDATE_FACTOR;
    for (const auto& r : ranked) {
        if (r.candidate.jaccard < threshold) break;
        out.push_back(r.candidate);
    }
}

void append_hit_description(std::string& out, const types::INode& node) {
    out += node.metadata.rname;
    out += node.metadata.strand ? '+' : '-';
    fmt::format_to(std::back_inserter(out), ":{}-{}|", node.first, node.last);
    out += node.metadata.id;
    out += '(';
    out += node.metadata.feature;
    out += ')';
}

std::string format_candidates(std::span<const std::vector<ExonCandidate>> blocks) {
    std::string out;
    bool first = true;
    for (const auto& block : blocks) {
        for (const auto& c : block) {
            if (!first) out += ',';
            first = false;
            append_hit_description(out, *c.node);
            fmt::format_to(std::back_inserter(out), ":Jacc{}:isz{}:usz{}", util::display_float(c.jaccard), c.isz,
                           c.usz);
        }
    }
    return out;
}

std::string candidates_text(std::span<const std::vector<ExonCandidate>> blocks) {
    std::string out;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        if (b > 0) out += '|';
        for (std::size_t i = 0; i < blocks[b].size(); ++i) {
            const ExonCandidate& c = blocks[b][i];
            if (i > 0) out += ',';
            fmt::format_to(std::back_inserter(out), "Jaccard {}, isz {}, usz {}, ivl ", util::display_float(c.jaccard),
                           c.isz, c.usz);
            append_hit_description(out, *c.node);
        }
    }
    return out;
}

}  // namespace tessaly::transcript
