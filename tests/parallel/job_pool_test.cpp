/*
 * Exercises JobPool, a set of worker threads with an optionally bounded queue, and the
 * Sender/Receiver channel. Jobs are submitted, then wait() blocks until every one has run. A job
 * that stops with util::StopError has its message written to standard error and is counted by
 * failed_jobs(), and the other jobs keep running. When a bounded queue is full, submit blocks,
 * while submit_or_run runs the job on the calling thread instead. A receiver's recv returns
 * nullopt once the sender has been closed and every copy of it is gone.
 */
#include "parallel/job_pool.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "parallel/broken_lock.hpp"
#include "parallel/channel.hpp"
#include "util/stop.hpp"

namespace tessaly::parallel {
namespace {

TEST(JobPool, RunsEveryJobAndWaitReturnsAfterTheLast) {
    // Every pairing of one or four workers with queue bounds 0, 1 and 3 must still run all 50
    // jobs. The sleep keeps jobs in flight long enough for a bounded queue to fill.
    for (std::size_t workers : {1u, 4u}) {
        for (std::size_t bound : {0u, 1u, 3u}) {
            JobPool pool(workers, bound);
            std::atomic<int> done = 0;
            for (int i = 0; i < 50; ++i) {
                pool.submit([&done] {
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                    ++done;
                });
            }
            pool.wait();
            EXPECT_EQ(done.load(), 50) << workers << " workers, bound " << bound;
            EXPECT_EQ(pool.failed_jobs(), 0u);
        }
    }
}

TEST(JobPool, OneWorkerRunsJobsInSubmissionOrder) {
    JobPool pool(1);
    std::vector<int> order;
    // One worker runs jobs one at a time in submission order, so order needs no lock.
    for (int i = 0; i < 20; ++i) pool.submit([&order, i] { order.push_back(i); });
    pool.wait();
    ASSERT_EQ(order.size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
}

TEST(JobPool, AcceptsMoveOnlyJobs) {
    JobPool pool(2);
    std::atomic<int> sum = 0;
    auto value = std::make_unique<int>(7);
    // The lambda owns a unique_ptr, so it can be moved but not copied, and submit must accept it
    // that way.
    pool.submit([&sum, v = std::move(value)] { sum += *v; });
    pool.wait();
    EXPECT_EQ(sum.load(), 7);
}

TEST(JobPool, FailedJobEndsOnlyItselfAndIsCounted) {
    JobPool pool(2);
    std::atomic<int> done = 0;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 10; ++i) {
        pool.submit([&done, i] {
            // i = 0, 3, 6 and 9 fail, so 4 of the 10 jobs are counted as failed and the other 6
            // raise done.
            if (i % 3 == 0) util::stop("batch failed on purpose");
            ++done;
        });
    }
    pool.wait();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(done.load(), 6);
    EXPECT_EQ(pool.failed_jobs(), 4u);
    EXPECT_NE(err.find("batch failed on purpose\n"), std::string::npos);
}

TEST(JobPool, ALockLeftBrokenIsReportedOnce) {
    // One job fails while holding the lock; the nine after it all stop, and
    // only the first of them says why.
    JobPool pool(3);
    std::mutex mutex;
    BrokenLock broken;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 10; ++i) {
        pool.submit([&, i] {
            std::lock_guard lock(mutex);
            // Every job after the one that marked the lock stops here. Only the first of these
            // stops writes its reason, so standard error gets one "lock left broken".
            broken.stop_if_broken([] { return std::string("lock left broken"); });
            if (i == 0) {
                broken.mark();
                util::stop("the first failure");
            }
        });
        // Waiting after job 0 makes its mark and failure happen before any other job can take the
        // mutex.
        if (i == 0) pool.wait();  // the failure comes first
    }
    pool.wait();
    const std::string err = testing::internal::GetCapturedStderr();
    // Job 0 fails by its own stop and jobs 1 to 9 by stop_if_broken, which makes 10.
    EXPECT_EQ(pool.failed_jobs(), 10u);
    EXPECT_EQ(err, "the first failure\nlock left broken\n");
}

TEST(JobPool, BoundedQueueHoldsTheSubmitterBack) {
    // With one worker blocked and room for two queued jobs, the third submit
    // must wait until the worker moves on. The test waits for each step to
    // happen rather than for a fixed time, so a slow machine cannot fail it.
    JobPool pool(1, 2);
    std::atomic<bool> started = false;
    std::atomic<bool> release = false;
    std::atomic<int> submitted = 0;
    pool.submit([&] {
        started = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // Polls done every millisecond for up to 30 seconds and returns its final value. A step that
    // never happens therefore fails the check instead of hanging the test.
    const auto wait_for = [](const auto& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    };
    ASSERT_TRUE(wait_for([&] { return started.load(); }));
    std::thread producer([&] {
        for (int i = 0; i < 3; ++i) {
            pool.submit([] {});
            ++submitted;
        }
    });
    // The first two submits fill the two queue slots while the worker is blocked. Fifty
    // milliseconds later the third is still held inside submit.
    EXPECT_TRUE(wait_for([&] { return submitted.load() == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(submitted.load(), 2);  // still held back
    // Freeing the worker empties a slot, which lets the producer's third submit return.
    release = true;
    producer.join();
    pool.wait();
    EXPECT_EQ(submitted.load(), 3);
}

TEST(JobPool, FullQueueHandsTheJobToTheSubmitter) {
    // One worker blocked, one queued job: the next job runs on the submitting
    // thread at once, and its failure is counted like a worker's.
    JobPool pool(1, 1);
    std::atomic<bool> started = false;
    std::atomic<bool> release = false;
    std::atomic<bool> queued_ran = false;
    pool.submit_or_run([&] {
        started = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Fills the queue's single slot while the only worker is busy.
    pool.submit_or_run([&] { queued_ran = true; });
    const auto submitter = std::this_thread::get_id();
    std::thread::id ran_on;
    // With the queue full, this job runs on the calling thread before submit_or_run returns, so
    // ran_on can be read at once without a wait.
    pool.submit_or_run([&] { ran_on = std::this_thread::get_id(); });
    EXPECT_EQ(ran_on, submitter);
    testing::internal::CaptureStderr();
    pool.submit_or_run([] { util::stop("run here and failed"); });
    EXPECT_NE(testing::internal::GetCapturedStderr().find("run here and failed\n"), std::string::npos);
    // Only the job run on the submitter has failed so far, and it is counted just like a worker's
    // failure.
    EXPECT_EQ(pool.failed_jobs(), 1u);
    release = true;
    pool.wait();
    EXPECT_TRUE(queued_ran.load());
}

TEST(Channel, DeliversInOrderAndClosesWithTheLastSender) {
    auto [sender, receiver] = make_channel<int>();
    {
        // A copy of the sender. Destroying it at the end of the block leaves the channel open
        // while the original remains.
        Sender<int> second = sender;
        EXPECT_TRUE(second.send(1));
        EXPECT_TRUE(sender.send(2));
    }
    // After close, values already sent are still delivered in order, and only then does recv
    // return nullopt.
    sender.close();
    EXPECT_EQ(receiver.recv(), 1);
    EXPECT_EQ(receiver.recv(), 2);
    EXPECT_EQ(receiver.recv(), std::nullopt);
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
    auto [sender, receiver] = make_channel<int>();
    { auto gone = std::move(receiver); }
    EXPECT_FALSE(sender.send(1));
}

TEST(Channel, ReceiverEndsWhenJobsHoldingSendersEnd) {
    auto [sender, receiver] = make_channel<int>();
    int total = 0;
    std::thread collector([&, rx = std::move(receiver)]() mutable {
        while (auto v = rx.recv()) total += *v;
    });
    {
        JobPool pool(3);
        for (int i = 1; i <= 100; ++i) {
            // Each job owns its own copy of the sender, and the collector ends only after the
            // original is closed and every job's copy is gone. Until then it sums everything sent:
            // 1 + 2 + ... + 100 = 5050.
            pool.submit([tx = sender, i]() mutable { (void)tx.send(i); });
        }
        sender.close();
        pool.wait();
    }
    collector.join();
    EXPECT_EQ(total, 5050);
}

}  // namespace
}  // namespace tessaly::parallel
