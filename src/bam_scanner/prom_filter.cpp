#include "bam_scanner/prom_filter.hpp"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>

#include "logging/logger.hpp"
#include "parallel/global_pool.hpp"
#include "transcript/gene_label.hpp"
#include "type_helpers/gene_path.hpp"
#include "util/debug_form.hpp"

namespace tessaly::bam_scanner {
namespace {

constexpr std::string_view LOG_TARGET = "tessaly::bam_scanner";

using cluster::BreakpointPairGroup;
using GeneIndex = std::int32_t;

// A gene's partners and pair count, kept by name while they are gathered.
struct NamedGeneSet {
    std::set<std::string_view> genes;
    std::int32_t count = 0;
};
using NamedStatistics = std::unordered_map<std::string_view, NamedGeneSet>;

std::int32_t add_wrapping(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// The distinct gene names of the blocks of the group's reads (the source
// transcripts of its pairs), "N/A" included, in ascending byte order.
void group_names(const BreakpointPairGroup& group, std::span<const transcript::Transcript> transcripts,
                 std::vector<std::string_view>& names) {
    names.clear();
    for (const types::BreakpointPair& pair : group.pairs) {
        for (const std::string_view name : type_helpers::source_transcript(pair, transcripts).gene_name_iter())
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

// Every gene name of the blocks of every group's reads, once each, in
// ascending byte order: a name's position is its index. Only the trace log
// shows these numbers, so the index is made only for it. Neighbouring events
// share most of their genes: each chunk of groups drops its duplicates side by
// side before the one sort of them all.
std::vector<std::string_view> name_index(const std::vector<BreakpointPairGroup>& groups,
                                         std::span<const transcript::Transcript> transcripts) {
    constexpr std::size_t CHUNK = 1024;
    std::vector<std::vector<std::string_view>> distinct((groups.size() + CHUNK - 1) / CHUNK);
    parallel::for_each_index(distinct.size(), [&](std::size_t c) {
        std::vector<std::string_view>& names = distinct[c];
        std::vector<std::string_view> of_group;
        for (std::size_t g = c * CHUNK; g < std::min(groups.size(), (c + 1) * CHUNK); ++g) {
            group_names(groups[g], transcripts, of_group);
            names.insert(names.end(), of_group.begin(), of_group.end());
        }
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
    });
    std::vector<std::string_view> index;
    for (const auto& names : distinct) index.insert(index.end(), names.begin(), names.end());
    parallel::parallel_sort(index.begin(), index.end(), std::less<>());
    index.erase(std::unique(index.begin(), index.end()), index.end());
    return index;
}

// The statistics as the log shows them: by name index, in ascending order.
std::map<GeneIndex, GeneSet> numbered(const NamedStatistics& statistics, const std::vector<std::string_view>& index) {
    const auto index_of = [&](std::string_view name) {
        return static_cast<GeneIndex>(std::lower_bound(index.begin(), index.end(), name) - index.begin());
    };
    std::map<GeneIndex, GeneSet> result;
    for (const auto& [name, entry] : statistics) {
        GeneSet& numbered_entry = result[index_of(name)];
        for (const std::string_view partner : entry.genes) numbered_entry.genes.insert(index_of(partner));
        numbered_entry.count = entry.count;
    }
    return result;
}

// Every gene of a group ("N/A" aside) gains the group's other genes as
// partners and the group's pair count.
void add_partners(NamedStatistics& statistics, std::span<const std::string_view> names, std::int32_t pair_count) {
    for (const std::string_view gene : names) {
        if (gene == transcript::NO_GENE_LABEL) continue;
        NamedGeneSet& entry = statistics[gene];
        for (const std::string_view partner : names) {
            if (partner != gene && partner != transcript::NO_GENE_LABEL) entry.genes.insert(partner);
        }
        entry.count = add_wrapping(entry.count, pair_count);
    }
}

// Events between genes of one overlap group are not judged by this filter.
bool shares_overlap_group(std::span<const std::string_view> genes, const annotation::Annotation& annotation) {
    std::vector<std::uint32_t> overlap_groups;
    for (const std::string_view gene : genes) {
        if (gene == transcript::NO_GENE_LABEL) continue;
        if (const auto group = annotation.overlap_group_id(gene)) overlap_groups.push_back(*group);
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
                                     std::span<const transcript::Transcript> transcripts, const cli::Settings& settings,
                                     const annotation::Annotation& annotation) {
    if (!settings.prom_filter || *settings.prom_filter < 1) return {};
    const std::int32_t min_partners = *settings.prom_filter;

    // Grading reads only shared data, so the groups are graded side by side.
    std::vector<char> graded_low(groups.size(), 0);
    parallel::for_each_index(groups.size(), [&](std::size_t i) {
        graded_low[i] = groups[i].score(&settings, transcripts, &annotation) == cluster::QUALITY_LOW;
    });

    // Only the groups not graded low count; with novel exons they are a small
    // share of a run's events. Their gene names are gathered side by side.
    std::vector<std::size_t> counted;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (graded_low[i])
            TLOG_TRACE("Group had score LOW");
        else
            counted.push_back(i);
    }
    std::vector<std::vector<std::string_view>> names(counted.size());
    parallel::for_each_index(counted.size(),
                             [&](std::size_t k) { group_names(groups[counted[k]], transcripts, names[k]); });
    NamedStatistics statistics;
    for (std::size_t k = 0; k < counted.size(); ++k) {
        add_partners(statistics, names[k], static_cast<std::int32_t>(groups[counted[k]].pairs.size()));
    }

    std::erase_if(statistics, [&](const auto& entry) {
        return entry.second.genes.size() < static_cast<std::size_t>(min_partners);
    });
    TLOG_TRACE("Genes which need consideration: {}",
               util::debug_string(numbered(statistics, name_index(groups, transcripts))));
    // What remains are the promiscuous genes, with their pairs per partner.
    std::unordered_map<std::string_view, std::int32_t> average_of;
    for (const auto& [gene, entry] : statistics) {
        average_of.emplace(gene, entry.count / static_cast<std::int32_t>(entry.genes.size()));
    }

    // A group graded low stays low unless the filter relabels its pairs: its
    // flag spares the events writer grading it again.
    std::vector<char> flags = graded_low;
    if (average_of.empty()) return std::vector<bool>(flags.begin(), flags.end());
    // Each group is judged, and relabelled, on its own: side by side.
    parallel::for_each_index(groups.size(), [&](std::size_t i) {
        BreakpointPairGroup& group = groups[i];
        if (group.pairs.empty()) return;
        thread_local std::vector<std::string_view> genes;
        group_names(group, transcripts, genes);
        const auto pair_count = static_cast<std::int32_t>(group.pairs.size());
        bool involves_promiscuous = false;
        bool flag = false;
        for (const std::string_view gene : genes) {
            const auto average = average_of.find(gene);
            if (average == average_of.end()) continue;
            involves_promiscuous = true;
            if (pair_count < average->second) flag = true;
        }
        // The overlap test, a look-up per gene, only where it can matter.
        if (!involves_promiscuous || shares_overlap_group(genes, annotation)) return;
        group.unclassed_as_trans_splicing = true;
        flags[i] = flag;
    });
    std::vector<bool> forced_low(flags.begin(), flags.end());
    return forced_low;
}

}  // namespace tessaly::bam_scanner
