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
// included), in ascending byte order. Kept chunk by chunk of groups in one
// growing list per chunk: a list per group would cost an allocation for each
// of the hundreds of thousands of events of a run.
class GroupNames {
public:
    GroupNames(const std::vector<BreakpointPairGroup>& groups, std::span<const transcript::Transcript> transcripts)
        : chunks_((groups.size() + CHUNK - 1) / CHUNK) {
        parallel::for_each_index(chunks_.size(), [&](std::size_t c) {
            Chunk& chunk = chunks_[c];
            const std::size_t end = std::min(groups.size(), (c + 1) * CHUNK);
            for (std::size_t g = c * CHUNK; g < end; ++g) {
                const auto first = static_cast<std::ptrdiff_t>(chunk.names.size());
                for_each_block_name(groups[g], transcripts,
                                    [&](std::string_view name) { chunk.names.push_back(name); });
                std::sort(chunk.names.begin() + first, chunk.names.end());
                chunk.names.erase(std::unique(chunk.names.begin() + first, chunk.names.end()), chunk.names.end());
                chunk.ends.push_back(chunk.names.size());
            }
            // Neighbouring events share their genes: the chunk's names once each.
            chunk.distinct = chunk.names;
            std::sort(chunk.distinct.begin(), chunk.distinct.end());
            chunk.distinct.erase(std::unique(chunk.distinct.begin(), chunk.distinct.end()), chunk.distinct.end());
        });
    }

    [[nodiscard]] std::span<const std::string_view> of(std::size_t group) const {
        const Chunk& chunk = chunks_[group / CHUNK];
        const std::size_t local = group % CHUNK;
        const std::size_t first = local == 0 ? 0 : chunk.ends[local - 1];
        return std::span(chunk.names).subspan(first, chunk.ends[local] - first);
    }

    // Every gene name of the events' reads, once each, in ascending byte
    // order: a name's position is its index. Sorting the concatenated lists
    // is much faster than a hash set over the hundreds of thousands of names
    // of a run with novel exons.
    [[nodiscard]] std::vector<std::string_view> index() const {
        std::size_t total = 0;
        for (const Chunk& chunk : chunks_) total += chunk.distinct.size();
        std::vector<std::string_view> names;
        names.reserve(total);
        for (const Chunk& chunk : chunks_) names.insert(names.end(), chunk.distinct.begin(), chunk.distinct.end());
        parallel::parallel_sort(names.begin(), names.end(), std::less<>());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return names;
    }

private:
    static constexpr std::size_t CHUNK = 1024;
    struct Chunk {
        std::vector<std::string_view> names;     // each group's names, group after group
        std::vector<std::size_t> ends;           // where each group's names end
        std::vector<std::string_view> distinct;  // all of them, sorted, once each
    };
    std::vector<Chunk> chunks_;
};

// A group's genes other than "N/A", by index, from its sorted names: in
// ascending byte order of the names.
std::vector<GeneIndex> group_genes(std::span<const std::string_view> group_names,
                                   const std::vector<std::string_view>& names) {
    std::vector<GeneIndex> genes;
    for (const std::string_view name : group_names) {
        if (name == transcript::NO_GENE_LABEL) continue;
        const auto it = std::lower_bound(names.begin(), names.end(), name);
        if (it == names.end() || *it != name) util::stop("Missing gene name");
        genes.push_back(static_cast<GeneIndex>(it - names.begin()));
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
                                     std::span<const transcript::Transcript> transcripts,
                                     const cli::Settings& settings, const annotation::Annotation& annotation) {
    if (!settings.prom_filter || *settings.prom_filter < 1) return {};
    const std::int32_t min_partners = *settings.prom_filter;

    // Grading reads only shared data, so the groups are graded side by side.
    std::vector<char> graded_low(groups.size(), 0);
    parallel::for_each_index(groups.size(), [&](std::size_t i) {
        graded_low[i] = groups[i].score(&settings, transcripts, &annotation) == cluster::QUALITY_LOW;
    });

    // Every name of every group is numbered, whatever its grade; only the
    // groups not graded low count.
    const GroupNames names_by_group(groups, transcripts);
    const std::vector<std::string_view> names = names_by_group.index();
    GeneStatistics statistics;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (graded_low[i]) {
            TLOG_TRACE("Group had score LOW");
            continue;
        }
        add_partners(statistics, group_genes(names_by_group.of(i), names), static_cast<std::int32_t>(groups[i].pairs.size()));
    }

    std::erase_if(statistics, [&](const auto& entry) {
        return entry.second.genes.size() < static_cast<std::size_t>(min_partners);
    });
    TLOG_TRACE("Genes which need consideration: {}", util::debug_string(statistics));
    // What remains are the promiscuous genes, with their pairs per partner.
    std::unordered_map<std::string_view, std::int32_t> average_of;
    for (const auto& [gene, entry] : statistics) {
        average_of.emplace(names[static_cast<std::size_t>(gene)],
                           entry.count / static_cast<std::int32_t>(entry.genes.size()));
    }

    // A group graded low stays low unless the filter relabels its pairs: its
    // flag spares the events writer grading it again.
    std::vector<char> flags = graded_low;
    if (average_of.empty()) return std::vector<bool>(flags.begin(), flags.end());
    // Each group is judged, and relabelled, on its own: side by side.
    parallel::for_each_index(groups.size(), [&](std::size_t i) {
        BreakpointPairGroup& group = groups[i];
        if (group.pairs.empty()) return;
        const std::span<const std::string_view> genes = names_by_group.of(i);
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
