#pragma once
// The shape shared by both clusterings: jobs on a pool of their own, whose
// results travel over one channel to a collector thread that puts them back
// in a fixed order, so that the outcome does not depend on which job ends
// first. A failed job or collector stops the caller: a result with some
// jobs' groups missing must not pass for a whole one.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "parallel/channel.hpp"
#include "parallel/global_pool.hpp"
#include "parallel/huge_pages.hpp"
#include "parallel/job_pool.hpp"
#include "parallel/stage_thread.hpp"
#include "util/stop.hpp"

namespace tessaly::cluster::detail {

// Runs jobs `make_job(0, sender)` .. `make_job(jobs - 1, sender)` on a pool of
// at most `threads` workers (at least one) while `collect(receiver)` gathers
// their messages on a thread of its own, and returns what `collect` returns.
template <class Message, class MakeJob, class Collect>
[[nodiscard]] auto run_collected_jobs(std::size_t threads, std::size_t jobs, MakeJob make_job, Collect collect) {
    using Result = std::invoke_result_t<Collect&, parallel::Receiver<Message>>;
    // Declared before the channel and the pool: when a stop unwinds this
    // frame, the jobs and their senders are gone before the collector is
    // joined, so the join cannot wait for a channel that never closes.
    std::optional<Result> collected;
    std::optional<parallel::StageThread> collector;
    auto [sender, receiver] = parallel::make_channel<Message>();
    collector.emplace(
        [&collected, &collect, rx = std::move(receiver)]() mutable { collected = collect(std::move(rx)); });
    parallel::JobPool pool(std::min(threads, jobs));
    for (std::size_t i = 0; i < jobs; ++i) pool.submit(make_job(i, sender));
    sender.close();
    pool.wait();
    if (const std::size_t failed = pool.failed_jobs(); failed > 0) {
        util::stop(
            fmt::format("{} of {} breakpoint clustering jobs failed; their events would be missing", failed, jobs));
    }
    if (!collector->join()) util::stop("Failed to collect the breakpoint clusters");
    return std::move(*collected);
}

// Every message, in arrival order, until the channel closes.
template <class Message>
[[nodiscard]] std::vector<Message> receive_all(parallel::Receiver<Message> receiver) {
    std::vector<Message> messages;
    while (auto message = receiver.recv()) messages.push_back(std::move(*message));
    return messages;
}

// The elements of `items(part)` of every part, part after part, moved into
// one new list a part per task on the work-stealing pool: a run makes about
// a million groups.
template <class Part, class Items>
[[nodiscard]] auto concat(std::vector<Part>& parts, Items items) {
    using List = std::remove_cvref_t<decltype(items(parts.front()))>;
    std::vector<std::size_t> first(parts.size() + 1, 0);
    for (std::size_t p = 0; p < parts.size(); ++p) first[p + 1] = first[p] + items(parts[p]).size();
    auto all = parallel::mapped_list<typename List::value_type>(first.back());
    parallel::for_each_index(parts.size(), [&](std::size_t p) {
        auto& elements = items(parts[p]);
        std::move(elements.begin(), elements.end(), all.begin() + static_cast<std::ptrdiff_t>(first[p]));
    });
    return all;
}

// `concat` of the parts sorted stably by `key` (ascending), on the
// work-stealing pool.
template <class Part, class Key, class Items>
[[nodiscard]] auto concat_sorted(std::vector<Part> parts, Key key, Items items) {
    parallel::parallel_stable_sort(parts.begin(), parts.end(),
                                   [&](const Part& a, const Part& b) { return key(a) < key(b); });
    return concat(parts, items);
}

}  // namespace tessaly::cluster::detail
