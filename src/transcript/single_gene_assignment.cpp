/*
 * Picks a transcript's gene label by summing each annotation id's Jaccard index over all blocks'
 * top candidates in a thread-local IdSums and taking the largest sum, or "N/A" when there is no
 * candidate. At trace level the choice is logged with all the sums.
 */
#include "transcript/single_gene_assignment.hpp"

#include <fmt/format.h>

#include "logging/logger.hpp"
#include "transcript/gene_label.hpp"
#include "transcript/id_sums.hpp"

namespace tessaly::transcript {

namespace {
constexpr std::string_view LOG_TARGET = "tessaly::transcript";
}  // namespace

std::string_view single_gene_assignment(std::span<const std::vector<ExonCandidate>> top_candidates) {
    // Reused between calls of one thread.
    thread_local detail::IdSums sums;
    // The thread-local map still holds the previous call's sums until it is cleared here.
    sums.clear();
    for (const auto& block : top_candidates) {
        for (const ExonCandidate& c : block) sums.add(c.id, c.jaccard);
    }
    const std::string_view label = sums.empty() ? NO_GENE_LABEL : sums.largest().first;
    if (logging::enabled(logging::Level::Trace, LOG_TARGET)) {
        std::string text = fmt::format("Chose {} from hits ", label);
        sums.debug_append_to(text);
        logging::write(logging::Level::Trace, LOG_TARGET, text);
    }
    return label;
}

}  // namespace tessaly::transcript
