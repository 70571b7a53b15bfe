#include "cluster/grouping_with_removal.hpp"

#include <memory>
#include <string_view>
#include <utility>

#include "cluster/gene_clustering.hpp"
#include "cluster/group_order.hpp"
#include "cluster/pair_removal.hpp"
#include "logging/logger.hpp"
#include "parallel/global_pool.hpp"
#include "parallel/huge_pages.hpp"
#include "types/pair_sort.hpp"

namespace tessaly::cluster {
namespace {

constexpr std::string_view LOG_TARGET = "tessaly::cluster";

// Takes both kinds of outliers out of one group: first the rare-gene pairs,
// then the pairs far from the modal positions of the whole group as it came.
types::PairRefs take_out_outliers(BreakpointPairGroup& group, const cli::Settings& settings,
                                  std::span<const transcript::Transcript> transcripts) {
    const Modes modes = group.modes();
    types::PairRefs taken = group.remove_rare_gene_pairs(settings.min_fusion_read_fraction, transcripts);
    const types::PairRefs far = remove_far_pairs(group, modes.source, modes.sink, settings.max_variability);
    taken.append(far);
    return taken;
}

// The outliers of every group, by group in list order. Groups are tested in
// parallel: each test reads and changes its own group only.
types::PairRefs take_out_all_outliers(std::vector<BreakpointPairGroup>& groups, const cli::Settings& settings,
                                      std::span<const transcript::Transcript> transcripts) {
    std::vector<types::PairRefs> taken(groups.size());
    parallel::for_each_index(groups.size(),
                             [&](std::size_t i) { taken[i] = take_out_outliers(groups[i], settings, transcripts); });
    std::size_t total = 0;
    for (const auto& pairs : taken) total += pairs.size();
    types::PairRefs all;
    all.reserve(total);
    for (const auto& pairs : taken) all.append(pairs);
    return all;
}

// The groups of `first` that kept pairs, then those of `second`, moved into
// one new list on the pool.
std::vector<BreakpointPairGroup> joined(std::vector<BreakpointPairGroup> first,
                                        std::vector<BreakpointPairGroup> second) {
    std::vector<std::size_t> kept;  // the places in `first` of the groups that kept pairs
    kept.reserve(first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (!first[i].pairs.empty()) kept.push_back(i);
    }
    auto all = parallel::mapped_list<BreakpointPairGroup>(kept.size() + second.size());
    parallel::for_each_index(all.size(), [&](std::size_t i) {
        all[i] = std::move(i < kept.size() ? first[kept[i]] : second[i - kept.size()]);
    });
    return all;
}

}  // namespace

std::vector<BreakpointPairGroup> group_breakpoints_in_clustering_order(
    const types::PairRefs& pairs, const SharedSettings& settings, std::span<const transcript::Transcript> transcripts) {
    const auto cluster = [&](const types::PairRefs& list, std::int64_t first_id) {
        return settings->gene_centric_clustering ? group_breakpoints_by_genes(list, settings, first_id)
                                                 : group_breakpoints_core(list, settings);
    };
    std::vector<BreakpointPairGroup> groups = cluster(pairs, 0);
    TLOG_DEBUG("Initial # of groups: {} from {} breakpoints from {} transcripts", groups.size(), pairs.size(),
               transcripts.size());
    // Gene-centric numbers start at 0 in each clustering: the second one
    // continues after the first, so that no two events share a name.
    const auto next_id = static_cast<std::int64_t>(groups.size());

    types::PairRefs taken;
    if (settings->min_fusion_read_fraction > 0) {  // not for NaN either
        taken = take_out_all_outliers(groups, *settings, transcripts);
    }
    // Groups that lost all their pairs are left out while joining.
    return joined(std::move(groups), cluster(types::sort_pairs(std::move(taken)), next_id));
}

std::vector<BreakpointPairGroup> group_breakpoints_with_removal(const types::PairRefs& pairs,
                                                                const SharedSettings& settings,
                                                                std::span<const transcript::Transcript> transcripts) {
    std::vector<BreakpointPairGroup> groups = group_breakpoints_in_clustering_order(pairs, settings, transcripts);
    sort_groups(groups);
    return groups;
}

}  // namespace tessaly::cluster
