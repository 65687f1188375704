#include "work/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace partwright {
namespace {

using namespace std::chrono_literals;

TEST(WorkerPool, ResultsComeBackInTheOwnersOrder) {
    WorkerPool pool(4);
    std::vector<std::future<int>> results;
    for (int i = 0; i < 100; ++i)
        results.push_back(pool.Submit([i] { return i * i; }));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(results[i].get(), i * i);
}

TEST(WorkerPool, AFailureReachesItsFutureAndSparesTheOthers) {
    WorkerPool pool(2);
    auto failed = pool.Submit([]() -> int { throw std::runtime_error("segment 2"); });
    auto fine = pool.Submit([] { return 3; });
    EXPECT_THROW(failed.get(), std::runtime_error);
    EXPECT_EQ(fine.get(), 3);
}

TEST(WorkerPool, TasksRunSideBySide) {
    // Each of the two tasks waits for the other: one worker alone would
    // leave the first waiting until its time ran out.
    WorkerPool pool(2);
    std::promise<void> firstStarted, secondStarted;
    auto first = pool.Submit([&] {
        firstStarted.set_value();
        return secondStarted.get_future().wait_for(60s) == std::future_status::ready;
    });
    auto second = pool.Submit([&] {
        secondStarted.set_value();
        return firstStarted.get_future().wait_for(60s) == std::future_status::ready;
    });
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
}

TEST(WorkerPool, EndingDropsTasksNotBegunAndWaitsForRunningOnes) {
    std::atomic<bool> finished{false};
    std::promise<void> release;
    std::future<void> running, queued;
    std::atomic<int> queuedRuns{0};
    {
        std::jthread releaser; // joined after the pool has ended
        WorkerPool pool(1);
        std::promise<void> started;
        running = pool.Submit([&, gate = release.get_future()] {
            started.set_value();
            gate.wait();
            finished = true;
        });
        queued = pool.Submit([&] { ++queuedRuns; });
        started.get_future().wait();
        // The running task goes on only once the pool's end has dropped the
        // queued one, whose future that makes ready: released any sooner, it
        // would leave its worker free to take the queued task. The limit
        // only keeps a pool that never drops it from hanging the test.
        releaser = std::jthread([&] {
            queued.wait_for(60s);
            release.set_value();
        });
    }
    EXPECT_TRUE(finished);
    EXPECT_NO_THROW(running.get());
    EXPECT_EQ(queuedRuns, 0);
    EXPECT_THROW(queued.get(), std::future_error);
}

TEST(UsefulWorkers, StaysWithinOneAndTheCap) {
    EXPECT_EQ(UsefulWorkers(1), 1u);
    EXPECT_EQ(UsefulWorkers(0), 1u);
    EXPECT_GE(UsefulWorkers(1000), 1u);
    EXPECT_LE(UsefulWorkers(2), 2u);
}

} // namespace
} // namespace partwright
