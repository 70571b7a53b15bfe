#include "cluster/coordinate_clustering.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cluster/collected_jobs.hpp"
#include "logging/logger.hpp"
#include "parallel/global_pool.hpp"
#include "parallel/huge_pages.hpp"
#include "util/debug_form.hpp"
#include "util/stop.hpp"

namespace tessaly::cluster {

std::atomic<std::int64_t> ID_COUNTER{0};

namespace {

constexpr std::string_view LOG_TARGET = "tessaly::cluster";

using types::BreakpointPair;

char strand_char(bool strand) { return strand ? '+' : '-'; }

// "(0, true, 1, false)"
std::string key_text(const ContigPairKey& key) {
    return fmt::format("({}, {}, {}, {})", key.source_tid, key.source_strand, key.sink_tid, key.sink_strand);
}

// Where each maximal stretch of consecutive pairs with equal contig-pair
// keys starts, in order, then `count`. `pair_at(i)` is the i-th of `count`
// pairs. A long list is searched in pieces side by side: sorted through
// pointers, nearly every pair it reads is a cache miss.
template <class PairAt>
std::vector<std::size_t> run_bounds(std::size_t count, PairAt pair_at) {
    constexpr std::size_t PIECE = std::size_t{1} << 16;
    std::vector<std::vector<std::size_t>> starts((count + PIECE - 1) / PIECE);
    const auto search = [&](std::size_t piece) {
        for (std::size_t i = piece * PIECE; i < std::min(count, (piece + 1) * PIECE); ++i) {
            if (i == 0 || ContigPairKey::of(pair_at(i)) != ContigPairKey::of(pair_at(i - 1))) {
                starts[piece].push_back(i);
            }
        }
    };
    if (starts.size() > 1) {
        parallel::for_each_index(starts.size(), search);
    } else if (!starts.empty()) {
        search(0);
    }
    std::vector<std::size_t> bounds;
    for (const auto& piece : starts) bounds.insert(bounds.end(), piece.begin(), piece.end());
    bounds.push_back(count);
    return bounds;
}

// Calls `on_run(start, end)` for every maximal stretch [start, end) of
// consecutive pairs with equal contig-pair keys, in input order. `pair_at(i)`
// is the i-th of `count` pairs.
template <class PairAt, class OnRun>
void for_each_run(std::size_t count, PairAt pair_at, OnRun on_run) {
    const std::vector<std::size_t> bounds = run_bounds(count, pair_at);
    for (std::size_t r = 0; r + 1 < bounds.size(); ++r) {
        const ContigPairKey key = ContigPairKey::of(pair_at(bounds[r]));
        TLOG_DEBUG("from {}/to chrom {}", key.source_tid, key.sink_tid);
        on_run(bounds[r], bounds[r + 1]);
    }
}

// True when `next` lies more than `distance` after `previous`. The difference
// is taken on the low 32 bits of the positions, wrapping, as a signed number.
bool gap_between(std::int64_t previous, std::int64_t next, std::int32_t distance) {
    const auto d = static_cast<std::int32_t>(static_cast<std::uint32_t>(next) - static_cast<std::uint32_t>(previous));
    return d > distance;
}

// Calls `on_piece(begin, end)` for every stretch of the `count` positions
// (`pos_at(i)`) without a gap wider than `distance`, in order.
template <class PosAt, class OnPiece>
void for_each_piece(std::size_t count, PosAt pos_at, std::int32_t distance, OnPiece on_piece) {
    std::size_t begin = 0;
    for (std::size_t i = 1; i < count; ++i) {
        if (gap_between(pos_at(i - 1), pos_at(i), distance)) {
            on_piece(begin, i);
            begin = i;
        }
    }
    if (count > 0) on_piece(begin, count);
}

SubGroup subgroup_of(std::span<const BreakpointPair* const> members) {
    return SubGroup(std::vector<const BreakpointPair*>(members.begin(), members.end()));
}

// Appends the sub-groups of one sink piece: its pairs bucketed by the text
// "{source gid}:{sink gid}", ordered by their first pairs.
void bucket_by_labels(std::span<const BreakpointPair* const> piece, std::vector<SubGroup>& out) {
    const BreakpointPair& first = *piece.front();
    const bool one_label_pair = std::all_of(piece.begin(), piece.end(), [&](const BreakpointPair* pair) {
        return pair->source.gid == first.source.gid && pair->sink.gid == first.sink.gid;
    });
    if (one_label_pair) {  // the usual case: one bucket, no key texts
        out.push_back(subgroup_of(piece));
        return;
    }
    // Keyed by the text alone, as labels that hold ':' can make two label
    // pairs read the same.
    std::map<std::string, std::vector<const BreakpointPair*>, std::less<>> buckets;
    std::string key;
    for (const BreakpointPair* pair : piece) {
        key.assign(pair->source.gid);
        key += ':';
        key += pair->sink.gid;
        auto found = buckets.find(key);
        if (found == buckets.end()) found = buckets.emplace(key, std::vector<const BreakpointPair*>{}).first;
        found->second.push_back(pair);
    }
    const auto before = static_cast<std::ptrdiff_t>(out.size());
    for (const auto& bucket : buckets) out.push_back(subgroup_of(bucket.second));
    std::stable_sort(out.begin() + before, out.end(), [](const SubGroup& a, const SubGroup& b) {
        return BreakpointPair::compare(a.front(), b.front()) < 0;
    });
}

std::string debug_subgroups(std::span<const SubGroup> subgroups) {
    std::string out = "[";
    for (std::size_t i = 0; i < subgroups.size(); ++i) {
        if (i > 0) out += ", ";
        types::debug_append(out, subgroups[i]);
    }
    out += ']';
    return out;
}

// The debug records of one contig-pair run (pairs in compare order).
void log_run(std::span<const BreakpointPair* const> run, std::int32_t distance) {
    const BreakpointPair& first = *run.front();
    const ContigPairKey key = ContigPairKey::of(first);
    TLOG_DEBUG("{}/{}{} -> {}/{}{} has group of length {}", key.source_tid, first.source.rname,
               strand_char(key.source_strand), key.sink_tid, first.sink.rname, strand_char(key.sink_strand),
               run.size());
    const auto source_pos = [&](std::size_t i) { return run[i]->source.pos; };
    const auto count_pieces = [&] {
        std::size_t pieces = 0;
        for_each_piece(run.size(), source_pos, distance, [&](std::size_t, std::size_t) { ++pieces; });
        return pieces;
    };
    TLOG_DEBUG("Grouped {} breakpoint pairs from contig-pair {} into {} subgroups", run.size(), key_text(key),
               count_pieces());
}

// Appends the sub-groups of whole source pieces of one contig-pair run, in
// their final order: by source piece, then sink piece, then first pair.
// Sorts each source piece of `pieces` by sink position.
void cluster_pieces(std::span<const BreakpointPair*> pieces, std::int32_t distance, std::vector<SubGroup>& out) {
    const auto source_pos = [&](std::size_t i) { return pieces[i]->source.pos; };
    for_each_piece(pieces.size(), source_pos, distance, [&](std::size_t begin, std::size_t end) {
        const auto piece = pieces.subspan(begin, end - begin);
        std::stable_sort(piece.begin(), piece.end(),
                         [](const BreakpointPair* a, const BreakpointPair* b) { return a->sink.pos < b->sink.pos; });
        const auto sink_pos = [&](std::size_t i) { return piece[i]->sink.pos; };
        for_each_piece(piece.size(), sink_pos, distance, [&](std::size_t sink_begin, std::size_t sink_end) {
            const std::size_t before = out.size();
            bucket_by_labels(piece.subspan(sink_begin, sink_end - sink_begin), out);
            TLOG_DEBUG("Sublocal: {}", debug_subgroups(std::span(out).subspan(before)));
        });
    });
}

// About how many pairs one clustering job takes. With novel exons most pairs
// join blocks of one reference, so a few runs hold most of them: a job per
// run would leave the other workers idle.
constexpr std::size_t SHARE_SIZE = 16384;

// Calls `on_share(begin, end)` for consecutive shares of the run [start, end)
// of `list` of about SHARE_SIZE pairs each, every one ending where a source
// piece ends, so that the pieces and their sub-groups are those of the whole
// run.
template <class OnShare>
void for_each_share(const types::PairRefs& list, std::size_t start, std::size_t end, std::int32_t distance,
                    OnShare on_share) {
    std::size_t begin = start;
    while (end - begin > SHARE_SIZE) {
        std::size_t cut = begin + SHARE_SIZE;
        while (cut < end && !gap_between(list[cut - 1].source.pos, list[cut].source.pos, distance)) ++cut;
        on_share(begin, cut);
        begin = cut;
    }
    if (begin < end) on_share(begin, end);
}

}  // namespace

std::vector<BreakpointPairGroup> group_breakpoints_core(const types::PairRefs& pairs, SharedSettings settings) {
    const types::PairRefs& list = pairs;
    TLOG_DEBUG("Number of breakpoint pairs: {}", list.size());
    const std::int32_t distance = settings->breakpoint_group_distance;
    const std::size_t threads = settings->threads;
    settings.reset();
    struct Share {
        std::size_t start;
        std::size_t end;
        std::size_t run_start;
        std::size_t run_end;
    };
    std::vector<Share> shares;
    for_each_run(
        list.size(), [&](std::size_t i) -> const BreakpointPair& { return list[i]; },
        [&](std::size_t run_start, std::size_t run_end) {
            for_each_share(list, run_start, run_end, distance, [&](std::size_t start, std::size_t end) {
                shares.push_back({start, end, run_start, run_end});
            });
        });
    if (shares.empty()) return {};

    return detail::run_collected_jobs<CoreResult>(
        threads, shares.size(),
        [&](std::size_t i, const parallel::Sender<CoreResult>& sender) {
            const Share& share = shares[i];
            CoreJob job{sender,
                        &pairs,
                        share.start,
                        share.end,
                        share.run_start,
                        share.run_end,
                        static_cast<std::int64_t>(i),
                        ContigPairKey::of(list[share.start]),
                        distance};
            return [job = std::move(job)]() mutable { cluster_contig_pair(std::move(job)); };
        },
        collect_core_groups);
}

void cluster_contig_pair(CoreJob job) {
    const auto& refs = job.pairs->refs();
    if (job.start == job.run_start) {
        log_run(std::span(refs).subspan(job.run_start, job.run_end - job.run_start), job.distance);
    }
    std::vector<const BreakpointPair*> share(refs.begin() + static_cast<std::ptrdiff_t>(job.start),
                                             refs.begin() + static_cast<std::ptrdiff_t>(job.end));
    CoreResult result{job.share_index, {}};
    result.subgroups.reserve(std::min<std::size_t>(share.size(), 1024));
    cluster_pieces(share, job.distance, result.subgroups);
    if (!job.sender.send(std::move(result))) {
        util::stop(
            fmt::format("Failed to send breakpoint clusters for contig pair {}. Error: sending on a closed channel",
                        key_text(job.key)));
    }
}

std::vector<BreakpointPairGroup> collect_core_groups(parallel::Receiver<CoreResult> receiver) {
    return assign_group_ids(detail::concat_sorted(
        detail::receive_all(std::move(receiver)), [](const CoreResult& result) { return result.share_index; },
        [](CoreResult& result) -> std::vector<SubGroup>& { return result.subgroups; }));
}

std::vector<BreakpointPairGroup> assign_group_ids(std::vector<SubGroup> subgroups) {
    const std::size_t count = subgroups.size();
    const std::int64_t first = ID_COUNTER.fetch_add(static_cast<std::int64_t>(count));
    auto groups = parallel::mapped_list<BreakpointPairGroup>(count);
    parallel::for_each_index(count, [&](std::size_t i) {
        groups[i].pairs = std::move(subgroups[i]);
        groups[i].id = first + static_cast<std::int64_t>(i);
    });
    return groups;
}

void cluster_here(std::span<const BreakpointPair*> pairs, std::int32_t distance, std::vector<SubGroup>& out) {
    TLOG_DEBUG("Number of breakpoint pairs: {}", pairs.size());
    for_each_run(
        pairs.size(), [&](std::size_t i) -> const BreakpointPair& { return *pairs[i]; },
        [&](std::size_t start, std::size_t end) {
            const auto run = pairs.subspan(start, end - start);
            log_run(run, distance);
            cluster_pieces(run, distance, out);
        });
}

}  // namespace tessaly::cluster
