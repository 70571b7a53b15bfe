#include "bam_scanner/prom_filter.hpp"

#include <algorithm>
#include <cstddef>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "logging/logger.hpp"
#include "parallel/global_pool.hpp"
#include "transcript/gene_label.hpp"
#include "type_helpers/gene_path.hpp"
#include "util/debug_form.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {
namespace {

constexpr std::string_view LOG_TARGET = "tessaly::bam_scanner";

using cluster::BreakpointPairGroup;
using GeneIndex = std::int32_t;
// Gene statistics by gene index; ordered, so that the log lists them alike on every run.
using GeneStatistics = std::map<GeneIndex, GeneSet>;

std::int32_t add_wrapping(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Calls `visit(name)` for the gene name of every block of the source
// transcript of every pair of the group.
template <class Visit>
void for_each_block_name(const BreakpointPairGroup& group, std::span<const transcript::Transcript> transcripts,
                         Visit&& visit) {
    for (const types::BreakpointPair& pair : group.pairs) {
        for (std::string_view name : type_helpers::source_transcript(pair, transcripts).gene_name_iter())
            visit(name);
    }
}

// Every gene name of the events' reads ("N/A" included), numbered in
// ascending byte order.
std::unordered_map<std::string_view, GeneIndex> index_gene_names(std::span<const BreakpointPairGroup> groups,
                                                                 std::span<const transcript::Transcript> transcripts) {
    std::unordered_set<std::string_view> distinct;
    for (const BreakpointPairGroup& group : groups)
        for_each_block_name(group, transcripts, [&](std::string_view name) { distinct.insert(name); });
    std::vector<std::string_view> sorted(distinct.begin(), distinct.end());
    std::sort(sorted.begin(), sorted.end());
    std::unordered_map<std::string_view, GeneIndex> index;
    index.reserve(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) index.emplace(sorted[i], static_cast<GeneIndex>(i));
    return index;
}

// The group's distinct genes other than "N/A", by index: in ascending byte
// order of their names.
std::vector<GeneIndex> group_genes(const BreakpointPairGroup& group,
                                   std::span<const transcript::Transcript> transcripts,
                                   const std::unordered_map<std::string_view, GeneIndex>& index) {
    std::vector<GeneIndex> genes;
    for_each_block_name(group, transcripts, [&](std::string_view name) {
        if (name == transcript::NO_GENE_LABEL) return;
        const auto it = index.find(name);
        if (it == index.end()) util::stop("Missing gene name");
        genes.push_back(it->second);
    });
    std::sort(genes.begin(), genes.end());
    genes.erase(std::unique(genes.begin(), genes.end()), genes.end());
    return genes;
}

// Every gene of a group gains the group's other genes as partners and the
// group's pair count.
void add_partners(GeneStatistics& statistics, const std::vector<GeneIndex>& genes, std::int32_t pair_count) {
    for (GeneIndex gene : genes) {
        GeneSet& entry = statistics[gene];
        for (GeneIndex partner : genes) {
            if (partner != gene) entry.genes.insert(partner);
        }
        entry.count = add_wrapping(entry.count, pair_count);
    }
}

// Events between genes of one overlap group are not judged by this filter.
bool shares_overlap_group(const std::vector<GeneIndex>& genes, const std::vector<std::string_view>& names,
                          const annotation::Annotation& annotation) {
    std::vector<std::uint32_t> overlap_groups;
    for (GeneIndex gene : genes) {
        if (const auto group = annotation.overlap_group_id(names[static_cast<std::size_t>(gene)]))
            overlap_groups.push_back(*group);
    }
    std::sort(overlap_groups.begin(), overlap_groups.end());
    return std::adjacent_find(overlap_groups.begin(), overlap_groups.end()) != overlap_groups.end();
}

}  // namespace

void debug_append(std::string& out, const GeneSet& gene_set) {
    out += "GeneSet { genes: {";
    for (auto it = gene_set.genes.begin(); it != gene_set.genes.end(); ++it) {
        if (it != gene_set.genes.begin()) out += ", ";
        out += std::to_string(*it);
    }
    out += "}, count: ";
    out += std::to_string(gene_set.count);
    out += " }";
}

std::vector<bool> prom_filter_groups(std::vector<BreakpointPairGroup>& groups,
                                     std::span<const transcript::Transcript> transcripts,
                                     const cli::Settings& settings, const annotation::Annotation& annotation) {
    if (!settings.prom_filter || *settings.prom_filter < 1) return {};
    const std::int32_t min_partners = *settings.prom_filter;

    const auto name_index = index_gene_names(groups, transcripts);
    std::vector<std::string_view> names(name_index.size());
    for (const auto& [name, index] : name_index) names[static_cast<std::size_t>(index)] = name;

    std::vector<std::vector<GeneIndex>> genes_of_group;
    genes_of_group.reserve(groups.size());
    for (const BreakpointPairGroup& group : groups)
        genes_of_group.push_back(group_genes(group, transcripts, name_index));

    // Grading reads only shared data, so the groups are graded side by side.
    std::vector<char> graded_low(groups.size(), 0);
    parallel::for_each_index(groups.size(), [&](std::size_t i) {
        graded_low[i] = groups[i].score(&settings, transcripts, &annotation) == cluster::QUALITY_LOW;
    });

    GeneStatistics statistics;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (graded_low[i]) {
            TLOG_TRACE("Group had score LOW");
            continue;
        }
        add_partners(statistics, genes_of_group[i], static_cast<std::int32_t>(groups[i].pairs.size()));
    }

    std::erase_if(statistics, [&](const auto& entry) {
        return entry.second.genes.size() < static_cast<std::size_t>(min_partners);
    });
    TLOG_TRACE("Genes which need consideration: {}", util::debug_string(statistics));
    // What remains are the promiscuous genes, with their pairs per partner.
    std::unordered_map<GeneIndex, std::int32_t> average_of;
    for (const auto& [gene, entry] : statistics)
        average_of.emplace(gene, entry.count / static_cast<std::int32_t>(entry.genes.size()));

    std::vector<bool> forced_low(groups.size(), false);
    for (std::size_t i = 0; i < groups.size(); ++i) {
        BreakpointPairGroup& group = groups[i];
        const std::vector<GeneIndex>& genes = genes_of_group[i];
        if (group.pairs.empty() || shares_overlap_group(genes, names, annotation)) continue;
        const auto pair_count = static_cast<std::int32_t>(group.pairs.size());
        bool involves_promiscuous = false;
        bool flag = false;
        for (GeneIndex gene : genes) {
            const auto average = average_of.find(gene);
            if (average == average_of.end()) continue;
            involves_promiscuous = true;
            if (pair_count < average->second) flag = true;
        }
        if (!involves_promiscuous) continue;
        for (types::BreakpointPair& pair : group.pairs) {
            if (!pair.readthrough) pair.readthrough = types::AlignmentClass::PotentialTransSplicing;
        }
        forced_low[i] = flag;
    }
    return forced_low;
}

}  // namespace tessaly::bam_scanner
