#include "cluster/gene_clustering.hpp"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "cluster/collected_jobs.hpp"
#include "logging/logger.hpp"
#include "util/stop.hpp"

namespace tessaly::cluster {
namespace {

constexpr std::string_view LOG_TARGET = "tessaly::cluster";

using types::BreakpointPair;

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

struct Bucket {
    std::string genes;
    std::vector<std::uint32_t> positions;
};

// The buckets of `pairs` by "{source gid}|{sink gid}", each with the places
// of its pairs in increasing order; the largest first (then by key), so that
// the long jobs start early.
std::vector<Bucket> bucket_by_genes(const std::vector<BreakpointPair>& pairs) {
    std::unordered_map<std::string, std::vector<std::uint32_t>, TextHash, std::equal_to<>> buckets;
    std::string key;
    std::vector<std::uint32_t>* last = nullptr;  // neighbours in the sorted list often share their genes
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const BreakpointPair& pair = pairs[i];
        if (i == 0 || pair.source.gid != pairs[i - 1].source.gid || pair.sink.gid != pairs[i - 1].sink.gid) {
            key.assign(pair.source.gid);
            key += '|';
            key += pair.sink.gid;
            auto found = buckets.find(std::string_view(key));
            if (found == buckets.end()) found = buckets.emplace(key, std::vector<std::uint32_t>{}).first;
            last = &found->second;
        }
        last->push_back(static_cast<std::uint32_t>(i));
    }
    std::vector<Bucket> sorted;
    sorted.reserve(buckets.size());
    while (!buckets.empty()) {
        auto node = buckets.extract(buckets.begin());
        sorted.push_back({std::move(node.key()), std::move(node.mapped())});
    }
    std::sort(sorted.begin(), sorted.end(), [](const Bucket& a, const Bucket& b) {
        if (a.positions.size() != b.positions.size()) return a.positions.size() > b.positions.size();
        return a.genes < b.genes;
    });
    return sorted;
}

}  // namespace

std::vector<BreakpointPairGroup> group_breakpoints_by_genes(const SharedPairs& pairs, SharedSettings settings,
                                                            std::int64_t first_id) {
    TLOG_DEBUG("Bucketing by gene");
    TLOG_DEBUG("Bucketing by gene");
    std::vector<Bucket> buckets = bucket_by_genes(*pairs);
    if (buckets.empty()) {
        TLOG_DEBUG("Dispatched all gene pairs");
        TLOG_DEBUG("Finished receiving; now cleaning up.");
        return {};
    }

    auto groups = detail::run_collected_jobs<BreakpointGroupData>(
        settings->threads, buckets.size(),
        [&](std::size_t k, const parallel::Sender<BreakpointGroupData>& sender) {
            Bucket& bucket = buckets[k];
            TLOG_DEBUG("Dispatching genes {}@{} of size {}", bucket.genes, k, bucket.positions.size());
            if (k + 1 == buckets.size()) TLOG_DEBUG("Dispatched all gene pairs");
            GeneJob job{sender, std::move(bucket.positions), std::move(bucket.genes), pairs, settings};
            return [job = std::move(job)]() mutable { cluster_gene_bucket(std::move(job)); };
        },
        [first_id](parallel::Receiver<BreakpointGroupData> receiver) {
            return collect_gene_groups(std::move(receiver), first_id);
        });
    TLOG_DEBUG("Finished receiving; now cleaning up.");
    return groups;
}

void cluster_gene_bucket(GeneJob job) {
    const std::vector<BreakpointPair>& list = *job.pairs;
    std::vector<const BreakpointPair*> members;
    members.reserve(job.positions.size());
    for (const std::uint32_t position : job.positions) members.push_back(&list[position]);
    std::vector<SubGroup> subgroups = cluster_here(members, job.settings->breakpoint_group_distance);

    BreakpointGroupData data{job.genes, {}};
    data.groups.reserve(subgroups.size());
    for (auto& subgroup : subgroups) data.groups.push_back({std::move(subgroup), 0});  // numbered by the collector
    if (!job.sender.send(std::move(data))) {
        util::stop(fmt::format("Failed to send breakpoint cluster for genes {}. Error: sending on a closed channel",
                               job.genes));
    }
}

std::vector<BreakpointPairGroup> collect_gene_groups(parallel::Receiver<BreakpointGroupData> receiver,
                                                     std::int64_t first_id) {
    auto groups = detail::receive_in_order(
        std::move(receiver), [](const BreakpointGroupData& data) -> const std::string& { return data.genes; },
        [](BreakpointGroupData& data) -> std::vector<BreakpointPairGroup>& { return data.groups; });
    for (std::size_t i = 0; i < groups.size(); ++i) groups[i].id = first_id + static_cast<std::int64_t>(i);
    return groups;
}

}  // namespace tessaly::cluster
