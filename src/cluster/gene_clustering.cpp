/*
 * Groups breakpoint pairs first by the gene labels of their two sides, then by coordinates within
 * each gene bucket. bucket_by_genes sorts the pairs' places by key text without building the texts
 * and marks where the key changes. group_breakpoints_by_genes then cuts the buckets into jobs of
 * whole buckets with job_starts. Each job runs cluster_gene_bucket, which calls cluster_here for
 * each bucket on its worker and sends all its groups in one message. collect_gene_groups puts the
 * messages back in job order and numbers the groups from first_id.
 */
#include "cluster/gene_clustering.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "cluster/collected_jobs.hpp"
#include "logging/logger.hpp"
#include "parallel/global_pool.hpp"
#include "util/stop.hpp"

namespace tessaly::cluster {
namespace {

constexpr std::string_view LOG_TARGET = "tessaly::cluster";

using types::BreakpointPair;

// Bytewise three-way comparison of the key texts of two pairs, without
// building them: the texts are the three pieces source gid, "|", sink gid.
int compare_keys(const BreakpointPair& a, const BreakpointPair& b) {
    // With equal source labels both texts share the prefix "gid|", so only the sink labels decide.
    if (a.source.gid == b.source.gid) return a.sink.gid.compare(b.sink.gid);  // the usual case
    const std::string_view a_pieces[] = {a.source.gid, "|", a.sink.gid};
    const std::string_view b_pieces[] = {b.source.gid, "|", b.sink.gid};
    std::size_t ai = 0, bi = 0;
    std::string_view at = a_pieces[0], bt = b_pieces[0];
    // Walks both piece lists in step: it skips used-up pieces, memcmps their common length and
    // drops that length from both. For example, "ab","c" against "a","bc": "a" matches "a", then
    // 'b' meets '|', and since 'b' is lower, "ab|c" sorts first.
    for (;;) {
        while (at.empty() && ai < 2) at = a_pieces[++ai];
        while (bt.empty() && bi < 2) bt = b_pieces[++bi];
        // When a text runs out, the result is 0 if both did; otherwise the shorter text, a prefix
        // of the other, sorts first.
        if (at.empty() || bt.empty()) return at.empty() ? (bt.empty() ? 0 : -1) : 1;
        const std::size_t n = std::min(at.size(), bt.size());
        if (const int c = std::memcmp(at.data(), bt.data(), n); c != 0) return c;
        at.remove_prefix(n);
        bt.remove_prefix(n);
    }
}

// Cuts the buckets, in key order, into runs of about `pairs_per_job` pairs;
// a bucket is never split. Each run is given as its first bucket.
std::vector<std::size_t> job_starts(const GeneBuckets& buckets, std::size_t pairs_per_job) {
    std::vector<std::size_t> starts;
    // Starting full makes bucket 0 open the first job. A job closes once it holds at least
    // pairs_per_job pairs, so it can overshoot by one bucket. With sizes 3,1,5,2 and a target of
    // 4, the starts are {0,2,3,4}.
    std::size_t filled = pairs_per_job;
    for (std::size_t k = 0; k < buckets.size(); ++k) {
        if (filled >= pairs_per_job) {
            starts.push_back(k);
            filled = 0;
        }
        filled += buckets.bucket(k).size();
    }
    // The closing entry lets job i cover buckets [starts[i], starts[i+1]). With no buckets the
    // result is just {0}.
    starts.push_back(buckets.size());
    return starts;
}

}  // namespace

std::string gene_bucket_key(const BreakpointPair& pair) {
    std::string key(pair.source.gid.view());
    key += '|';
    key += pair.sink.gid;
    return key;
}

GeneBuckets bucket_by_genes(const types::PairRefs& pairs) {
    GeneBuckets buckets;
    buckets.places.resize(pairs.size());
    // Places are 32-bit, so the list must hold fewer than 2^32 pairs.
    for (std::size_t i = 0; i < pairs.size(); ++i) buckets.places[i] = static_cast<std::uint32_t>(i);
    // By key text, then place: within a bucket the places stay ascending.
    parallel::parallel_sort(buckets.places.begin(), buckets.places.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (const int c = compare_keys(pairs[a], pairs[b]); c != 0) return c < 0;
        // The tie on place makes the order one total order, whatever the parallel sort does with
        // equal keys.
        return a < b;
    });
    for (std::size_t i = 0; i < buckets.places.size(); ++i) {
        if (i == 0 || compare_keys(pairs[buckets.places[i - 1]], pairs[buckets.places[i]]) != 0) {
            buckets.starts.push_back(i);
        }
    }
    buckets.starts.push_back(buckets.places.size());
    return buckets;
}

std::vector<BreakpointPairGroup> group_breakpoints_by_genes(const types::PairRefs& pairs, SharedSettings settings,
                                                            std::int64_t first_id) {
    TLOG_DEBUG("Bucketing by gene");
    TLOG_DEBUG("Bucketing by gene");
    // Shared, so every job keeps the buckets alive for as long as it runs.
    const auto buckets = std::make_shared<const GeneBuckets>(bucket_by_genes(pairs));
    // The guard spares building a key text per bucket when debug logging is off.
    if (logging::enabled(logging::Level::Debug, LOG_TARGET)) {
        for (std::size_t k = 0; k < buckets->size(); ++k) {
            TLOG_DEBUG("Dispatching genes {}@{} of size {}", gene_bucket_key(pairs[buckets->bucket(k).front()]), k,
                       buckets->bucket(k).size());
        }
    }
    TLOG_DEBUG("Dispatched all gene pairs");
    std::vector<BreakpointPairGroup> groups;
    if (buckets->size() > 0) {
        // A few jobs per worker, so that the workers finish at about one time.
        const std::size_t threads = std::max<std::uint64_t>(settings->threads, 1);
        // threads is at least 1, and the +1 keeps the target at least 1. For example, 10000 pairs
        // on 4 threads gives 10000/64+1 = 157 pairs per job.
        const std::vector<std::size_t> starts = job_starts(*buckets, pairs.size() / (threads * 16) + 1);
        groups = detail::run_collected_jobs<BreakpointGroupData>(
            threads, starts.size() - 1,
            [&](std::size_t i, const parallel::Sender<BreakpointGroupData>& sender) {
                GeneJob job{sender, i, buckets, starts[i], starts[i + 1], &pairs, settings};
                return [job = std::move(job)]() mutable { cluster_gene_bucket(std::move(job)); };
            },
            [first_id](parallel::Receiver<BreakpointGroupData> receiver) {
                return collect_gene_groups(std::move(receiver), first_id);
            });
    }
    TLOG_DEBUG("Finished receiving; now cleaning up.");
    return groups;
}

void cluster_gene_bucket(GeneJob job) {
    const types::PairRefs& list = *job.pairs;
    const std::int32_t distance = job.settings->breakpoint_group_distance;
    std::vector<SubGroup> subgroups;
    std::vector<const BreakpointPair*> members;
    for (std::size_t k = job.first; k < job.last; ++k) {
        members.clear();
        for (const std::uint32_t place : job.buckets->bucket(k)) members.push_back(&list[place]);
        cluster_here(members, distance, subgroups);
    }
    // The first bucket is never empty, because a bucket starts only at a pair.
    BreakpointGroupData data{job.index, gene_bucket_key(list[job.buckets->bucket(job.first).front()]), {}};
    data.groups.reserve(subgroups.size());
    for (auto& subgroup : subgroups) data.groups.push_back({std::move(subgroup), 0});  // numbered by the collector
    if (!job.sender.send(std::move(data))) {
        util::stop(fmt::format("Failed to send breakpoint cluster for genes {}. Error: sending on a closed channel",
                               gene_bucket_key(list[job.buckets->bucket(job.first).front()])));
    }
}

std::vector<BreakpointPairGroup> collect_gene_groups(parallel::Receiver<BreakpointGroupData> receiver,
                                                     std::int64_t first_id) {
    // Jobs hold buckets in key order, so job order is key order, and the ids do not depend on the
    // thread count.
    auto groups = detail::concat_sorted(
        detail::receive_all(std::move(receiver)), [](const BreakpointGroupData& data) { return data.job; },
        [](BreakpointGroupData& data) -> std::vector<BreakpointPairGroup>& { return data.groups; });
    for (std::size_t i = 0; i < groups.size(); ++i) groups[i].id = first_id + static_cast<std::int64_t>(i);
    return groups;
}

}  // namespace tessaly::cluster
