#pragma once
// A fixed pool of worker threads taking jobs from one queue in submission
// order. A job that fails (throws) ends only that job: its message goes to
// standard error, the pool records the failure and runs the other jobs.
//
// The queue can be bounded: `submit` then waits while that many jobs are
// queued and not yet started, so a fast producer cannot pile up work (and
// the memory it holds) ahead of the workers.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace tessaly::parallel {

class JobPool {
public:
    // `workers` threads (at least one); `max_queued` jobs waiting at most,
    // 0 for an unbounded queue. Stops ("failed to spawn thread") when the
    // system does not let all the workers start.
    explicit JobPool(std::size_t workers, std::size_t max_queued = 0);
    JobPool(const JobPool&) = delete;
    JobPool& operator=(const JobPool&) = delete;
    // Runs every queued job, then ends the workers.
    ~JobPool();

    // Queues `job` (any callable without arguments, moved in; it may be
    // move-only). Waits only when the queue is bounded and full.
    template <class F>
    void submit(F&& job) {
        enqueue(std::make_unique<Job<std::decay_t<F>>>(std::forward<F>(job)));
    }

    // Like `submit`, but when the bounded queue is full the calling thread runs
    // `job` itself instead of waiting (a failure counts as a worker's does):
    // a producer that would otherwise sit idle lends a hand.
    template <class F>
    void submit_or_run(F&& job) {
        auto queued = std::make_unique<Job<std::decay_t<F>>>(std::forward<F>(job));
        if (auto left = try_enqueue(std::move(queued))) run_here(std::move(left));
    }

    // Waits until every job submitted so far has ended.
    void wait();

    // Number of jobs that ended in failure so far.
    [[nodiscard]] std::size_t failed_jobs() const;

    [[nodiscard]] std::size_t workers() const { return threads_.size(); }

private:
    struct JobBase {
        virtual ~JobBase() = default;
        virtual void run() = 0;
    };
    template <class F>
    struct Job final : JobBase {
        explicit Job(F&& f) : body(std::move(f)) {}
        explicit Job(const F& f) : body(f) {}
        void run() override { body(); }
        F body;
    };

    // Lets the workers finish the queued jobs and joins them.
    void end_workers();
    void enqueue(std::unique_ptr<JobBase> job);
    // Queues `job` unless the bounded queue is full; then hands it back.
    [[nodiscard]] std::unique_ptr<JobBase> try_enqueue(std::unique_ptr<JobBase> job);
    // Runs `job` on the calling thread, counted as running meanwhile.
    void run_here(std::unique_ptr<JobBase> job);
    void finish_one();
    void work();
    void run_one(JobBase& job);

    mutable std::mutex mutex_;
    std::condition_variable job_ready_;  // workers wait for jobs
    std::condition_variable room_;       // submitters wait for room in the queue
    std::condition_variable idle_;       // `wait` waits for the last job
    std::deque<std::unique_ptr<JobBase>> queue_;
    std::size_t max_queued_;
    std::size_t running_ = 0;
    std::size_t failed_ = 0;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace tessaly::parallel
