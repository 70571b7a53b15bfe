#include "bam_scanner/prom_filter.hpp"

#include <algorithm>
#include <cstddef>
#include <functional>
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

// The distinct gene names of the blocks of each group's reads ("N/A"
// included), each list in ascending byte order. Worked out side by side:
// every group reads only its own reads.
std::vector<std::vector<std::string_view>> names_of_groups(std::span<const BreakpointPairGroup> groups,
                                                           std::span<const transcript::Transcript> transcripts) {
    std::vector<std::vector<std::string_view>> names(groups.size());
    parallel::for_each_index(groups.size(), [&](std::size_t i) {
        std::vector<std::string_view>& list = names[i];
        for_each_block_name(groups[i], transcripts, [&](std::string_view name) { list.push_back(name); });
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    });
    return names;
}

// Every gene name of the events' reads, once each, in ascending byte order:
// a name's position is its index.
std::vector<std::string_view> index_gene_names(const std::vector<std::vector<std::string_view>>& names_of_group) {
    std::unordered_set<std::string_view> distinct;
    for (const auto& list : names_of_group) distinct.insert(list.begin(), list.end());
    std::vector<std::string_view> names(distinct.begin(), distinct.end());
    parallel::parallel_sort(names.begin(), names.end(), std::less<>());
    return names;
}

// A name's index: its position among all names.
using NameIndex = std::unordered_map<std::string_view, GeneIndex>;

NameIndex name_index_of(const std::vector<std::string_view>& names) {
    NameIndex index;
    index.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) index.emplace(names[i], static_cast<GeneIndex>(i));
    return index;
}

// A group's genes other than "N/A", by index, from its sorted names: in
// ascending byte order of the names.
std::vector<GeneIndex> group_genes(const std::vector<std::string_view>& group_names, const NameIndex& index) {
    std::vector<GeneIndex> genes;
    for (const std::string_view name : group_names) {
        if (name == transcript::NO_GENE_LABEL) continue;
        const auto it = index.find(name);
        if (it == index.end()) util::stop("Missing gene name");
        genes.push_back(it->second);
    }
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

    std::vector<std::vector<GeneIndex>> genes_of_group(groups.size());
    std::vector<std::string_view> names;
    {
        const auto names_of_group = names_of_groups(groups, transcripts);
        names = index_gene_names(names_of_group);
        const NameIndex index = name_index_of(names);
        parallel::for_each_index(groups.size(),
                                 [&](std::size_t i) { genes_of_group[i] = group_genes(names_of_group[i], index); });
    }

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

    // Each group is judged, and relabelled, on its own: side by side.
    std::vector<char> flags(groups.size(), 0);
    parallel::for_each_index(groups.size(), [&](std::size_t i) {
        BreakpointPairGroup& group = groups[i];
        const std::vector<GeneIndex>& genes = genes_of_group[i];
        if (group.pairs.empty()) return;
        const auto pair_count = static_cast<std::int32_t>(group.pairs.size());
        bool involves_promiscuous = false;
        bool flag = false;
        for (GeneIndex gene : genes) {
            const auto average = average_of.find(gene);
            if (average == average_of.end()) continue;
            involves_promiscuous = true;
            if (pair_count < average->second) flag = true;
        }
        // The overlap test, a look-up per gene, only where it can matter.
        if (!involves_promiscuous || shares_overlap_group(genes, names, annotation)) return;
        for (types::BreakpointPair& pair : group.pairs) {
            if (!pair.readthrough) pair.readthrough = types::AlignmentClass::PotentialTransSplicing;
        }
        flags[i] = flag;
    });
    std::vector<bool> forced_low(flags.begin(), flags.end());
    return forced_low;
}

}  // namespace tessaly::bam_scanner
