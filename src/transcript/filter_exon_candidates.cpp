/*
 * Chooses the gene label of one aligned block in two passes over the same hits. `best_overlap`
 * picks the first non-"gene" hit with the largest positive Jaccard index. `filter_exon_candidates`
 * then lets a non-empty gene prior replace that pick with the best-ranked hit whose id the prior
 * names. Whether trace records are on is read once per block and passed down, so no message text
 * is built when tracing is off.
 */
#include "transcript/filter_exon_candidates.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "logging/logger.hpp"
#include "transcript/gene_label.hpp"
#include "util/debug_form.hpp"
#include "util/number_format.hpp"

namespace tessaly::transcript {

namespace {

constexpr std::string_view LOG_TARGET = "tessaly::transcript";

void trace(const std::string& message) { logging::write(logging::Level::Trace, LOG_TARGET, message); }

std::string hit_description(const types::INode& hit) {
    std::string out;
    append_hit_description(out, hit);
    return out;
}

// Hit descriptions joined by ','; an empty list gives the empty string.
std::string hits_text(std::span<const Hit> hits) {
    std::string out;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        if (i > 0) out += ',';
        append_hit_description(out, *hits[i].node);
    }
    return out;
}

// ["a", "b"]; an absent prior prints as the empty list.
std::string prior_list(GenePrior prior) {
    std::string out = "[";
    if (prior) {
        for (std::size_t i = 0; i < prior->size(); ++i) {
            if (i > 0) out += ", ";
            util::debug_append(out, (*prior)[i]);
        }
    }
    out += ']';
    return out;
}

// An absent prior prints as None, a present one (even an empty one) as Some([...]).
std::string prior_option(GenePrior prior) { return prior ? "Some(" + prior_list(prior) + ")" : "None"; }

// A linear search by id text, so a duplicate id in the prior changes nothing.
bool in_prior(std::span<const std::string_view> prior, std::string_view id) {
    return std::find(prior.begin(), prior.end(), id) != prior.end();
}

// First pass: the first hit with the largest positive Jaccard index. Only
// the chosen hit's node is read, for its id.
std::string_view best_overlap(std::int32_t start, std::int32_t end, std::span<const Hit> hits, GenePrior prior,
                              std::string_view read_name, bool tracing) {
    const Hit* chosen = nullptr;
    // Starting at 0 means a hit is chosen only with a strictly positive index: hits that merely
    // touch the block (0) or lie apart from it (negative isz) never are.
    float best = 0.0f;
    for (const Hit& h : hits) {
        if (h.kind == types::FeatureKind::Gene) continue;
        const types::INode* hit = h.node;
        if (tracing) trace(fmt::format("Overlap: {} for coords {}-{}", hit_description(*hit), start, end));
        const OverlapScore s = score_hit(h, start, end);
        if (std::isnan(s.jaccard)) stop_not_comparable();
        // The strict comparison keeps the earlier hit on a tie: indices 0.4, 0.6, 0.6 choose the
        // second hit.
        if (s.jaccard > best) {
            if (tracing) {
                trace(
                    fmt::format("Read{{{}}} {}-{} with gene prior {}. Jaccard {} > {} using {} as isz and {} as usz. "
                                "New gene assignment {}. Overlap: {}. Delta: {}",
                                read_name, start, end, prior_list(prior), util::display_float(s.jaccard),
                                util::display_float(best), s.isz, s.usz, util::debug_string(hit->metadata.id),
                                hit_description(*hit), util::display_float(s.jaccard - best)));
            }
            chosen = &h;
            best = s.jaccard;
        } else if (s.jaccard == best && tracing) {
            trace(
                fmt::format("Read{{{}}} {}-{} with gene prior {}. Jaccard {} == {}. Keeping old assignment {} "
                            "instead of using new overlap",
                            read_name, start, end, prior_list(prior), util::display_float(s.jaccard),
                            util::display_float(best), util::debug_string(hit_description(*hit))));
        }
    }
    return chosen == nullptr ? NO_GENE_LABEL : chosen->id;
}

}  // namespace

std::string_view filter_exon_candidates(std::int32_t start, std::int32_t end, std::span<const Hit> hits,
                                        GenePrior gene_prior, std::string_view read_name) {
    const bool tracing = logging::enabled(logging::Level::Trace, LOG_TARGET);
    if (tracing) {
        trace(fmt::format("Read{{{}}}: Exon candidates from {} to {} for overlaps ({}) {} and prior {}", read_name,
                          start, end, hits.size(), hits_text(hits), prior_option(gene_prior)));
    }
    const std::string_view label = best_overlap(start, end, hits, gene_prior, read_name, tracing);

    if (!gene_prior || gene_prior->empty()) {
        if (tracing) trace(fmt::format("Gene prior is empty for {}:{}-{}", read_name, start, end));
        return label;
    }
    // The best-ranked hit named by the prior; the earlier one wins a tie.
    const Hit* chosen = nullptr;
    OverlapScore chosen_score;
    // No NaN check here: these are the same non-"gene" hits the first pass scored, and it has
    // already stopped on any NaN.
    for (const Hit& h : hits) {
        if (h.kind == types::FeatureKind::Gene || !in_prior(*gene_prior, h.id)) continue;
        const OverlapScore s = score_hit(h, start, end);
        // The first prior hit is taken whatever its score, so a prior hit that does not overlap at
        // all still overrides. Hit A at 0.5 outside the prior and hit B at -0.2 inside it give B's
        // id. A later hit replaces the choice only if it ranks strictly before it.
        if (chosen == nullptr || ranks_before(s, chosen_score)) {
            chosen = &h;
            chosen_score = s;
        }
    }
    if (chosen == nullptr) {
        if (tracing) {
            trace(fmt::format("ReadName{{{}}}:{}-{} gene prior override failed; No gene matched {} in overlaps {}",
                              read_name, start, end, prior_list(gene_prior), hits_text(hits)));
        }
        // No hit names a prior id, so the first pass's label stands, which may be "N/A".
        return label;
    }
    if (tracing) {
        trace(fmt::format("ReadName{{{}}}:{}-{} gene prior overrides. Using {} to assign interval to {}", read_name,
                          start, end, prior_list(gene_prior), chosen->id));
    }
    return chosen->id;
}

}  // namespace tessaly::transcript
