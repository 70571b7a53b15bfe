// The gene ids and gene names of a group's representative gene path.

#include <map>
#include <optional>
#include <string_view>

#include "cluster/breakpoint_pair_group.hpp"
#include "logging/logger.hpp"
#include "transcript/gene_label.hpp"
#include "type_helpers/gene_path.hpp"
#include "util/debug_form.hpp"
#include "util/stop.hpp"

namespace tessaly::cluster {
namespace {

constexpr std::string_view LOG_TARGET = "tessaly::types";

using type_helpers::GenePath;

}  // namespace

GeneCounts BreakpointPairGroup::gene_ids(std::span<const transcript::Transcript> transcripts) const {
    const type_helpers::GenePathCounts path_counts = type_helpers::count_gene_paths(pairs, transcripts);
    // A pair counts once for every distinct id of its transcript, which are
    // exactly the ids of its gene path; so the counts follow from the paths.
    std::map<std::string_view, std::int32_t> gene_counts;
    for (const auto& [path, count] : path_counts) {
        for (std::string_view id : path) gene_counts[id] += count;
    }
    const GenePath chosen = type_helpers::resolve_gene_path(path_counts);
    TLOG_TRACE("Order: {} with counts = {}", util::debug_string(chosen), util::debug_string(gene_counts));

    GeneCounts result;
    result.reserve(chosen.size());
    for (std::string_view id : chosen) result.emplace_back(std::string(id), gene_counts.find(id)->second);
    return result;
}

std::pair<GeneCounts, GeneCounts> BreakpointPairGroup::gene_names_and_ids(
    std::span<const transcript::Transcript> transcripts) const {
    if (transcripts.empty()) return {};
    GeneCounts ids = gene_ids(transcripts);

    // The name of each chosen id: that of its first block, pairs in group
    // order, blocks in block order.
    std::map<std::string_view, std::optional<std::string_view>> id_to_name;
    for (const auto& entry : ids) id_to_name.emplace(entry.first, std::nullopt);
    std::size_t unnamed = id_to_name.size();
    for (const types::BreakpointPair& pair : pairs) {
        if (unnamed == 0) break;
        for (const types::Interval& block : type_helpers::source_transcript(pair, transcripts).intervals) {
            auto it = id_to_name.find(transcript::gene_id(block.gid));
            if (it == id_to_name.end() || it->second) continue;
            it->second = transcript::gene_name(block.gid);
            --unnamed;
        }
    }

    // Neighbours on the path with one name become one entry with the summed count.
    GeneCounts names;
    names.reserve(ids.size());
    for (const auto& [id, count] : ids) {
        const std::optional<std::string_view> name = id_to_name.find(id)->second;
        if (!name) util::stop("Missing id from id_to_name_map");
        if (!names.empty() && names.back().first == *name) {
            names.back().second += count;
        } else {
            names.emplace_back(std::string(*name), count);
        }
    }
    return {std::move(names), std::move(ids)};
}

}  // namespace tessaly::cluster
