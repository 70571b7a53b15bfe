/*
 * Runs queued jobs on a fixed set of threads under one mutex. enqueue and try_enqueue append to
 * the deque and wake a worker; each worker pops from the front, runs the job through run_one and
 * calls finish_one. running_ counts jobs taken but not yet ended, so wait sees idle only when the
 * queue is empty and nothing runs. closing_ lets a worker return only once the queue is empty, so
 * end_workers drains every queued job before joining.
 */
#include "parallel/job_pool.hpp"

#include <exception>
#include <new>
#include <string>
#include <system_error>

#include "parallel/thread_start.hpp"
#include "util/stop.hpp"

namespace tessaly::parallel {

JobPool::JobPool(std::size_t workers, std::size_t max_queued) : max_queued_(max_queued) {
    if (workers == 0) workers = 1;
    threads_.reserve(workers);
    try {
        for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
    } catch (const std::system_error& e) {
        // Under a process or memory limit: end the workers that did start
        // (a thread left running would abort the process) and stop.
        const ThreadStart start{threads_.size(), e.code().value()};
        end_workers();
        util::stop(spawn_failure("a job pool", workers, start));
    }
}

JobPool::~JobPool() { end_workers(); }

void JobPool::end_workers() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    job_ready_.notify_all();
    for (auto& t : threads_) t.join();
}

void JobPool::enqueue(std::unique_ptr<JobBase> job) {
    {
        std::unique_lock lock(mutex_);
        // A max_queued_ of 0 never blocks; otherwise this wakes when a worker pops a job and
        // notifies room_.
        room_.wait(lock, [&] { return max_queued_ == 0 || queue_.size() < max_queued_; });
        queue_.push_back(std::move(job));
    }
    job_ready_.notify_one();
}

std::unique_ptr<JobPool::JobBase> JobPool::try_enqueue(std::unique_ptr<JobBase> job) {
    {
        std::lock_guard lock(mutex_);
        if (max_queued_ != 0 && queue_.size() >= max_queued_) return job;
        queue_.push_back(std::move(job));
    }
    job_ready_.notify_one();
    return nullptr;
}

void JobPool::run_here(std::unique_ptr<JobBase> job) {
    {
        std::lock_guard lock(mutex_);
        // Counted before the job runs, so a wait on another thread cannot return while this job is
        // still under way.
        ++running_;
    }
    run_one(*job);
    job.reset();
    finish_one();
}

void JobPool::finish_one() {
    bool idle = false;
    {
        std::lock_guard lock(mutex_);
        --running_;
        // A job still queued keeps wait blocked even when nothing is running.
        idle = queue_.empty() && running_ == 0;
    }
    if (idle) idle_.notify_all();
}

void JobPool::wait() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return queue_.empty() && running_ == 0; });
}

std::size_t JobPool::failed_jobs() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

void JobPool::work() {
    for (;;) {
        std::unique_ptr<JobBase> job;
        {
            std::unique_lock lock(mutex_);
            job_ready_.wait(lock, [&] { return !queue_.empty() || closing_; });
            if (queue_.empty()) return;  // closing, nothing left
            job = std::move(queue_.front());
            queue_.pop_front();
            ++running_;
        }
        // Outside the lock: one slot has freed, so one blocked enqueue may go on.
        room_.notify_one();
        run_one(*job);
        job.reset();  // release what the job holds before it counts as ended
        finish_one();
    }
}

void JobPool::run_one(JobBase& job) {
    std::string failure;
    bool reported = false;
    try {
        job.run();
        return;
    } catch (const util::QuietStopError&) {
        reported = true;  // its cause is on standard error already
    } catch (const std::bad_alloc&) {
        // Running out of memory ends the process rather than counting as one failed job.
        util::exit_out_of_memory();
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "job failed";
    }
    if (!reported) util::print_error(failure);
    std::lock_guard lock(mutex_);
    ++failed_;
}

}  // namespace tessaly::parallel
