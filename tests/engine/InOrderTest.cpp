#include "work/InOrder.h"

#include "files/Streams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace partwright {
namespace {

using namespace std::chrono_literals;

// What a task made: its number, or nothing when it was asked to stop first.
struct Made {
    int number = 0;
};

class InOrderTest : public ::testing::TestWithParam<unsigned> {
protected:
    std::vector<int> m_leftOver;
    std::atomic<int> m_begun{0};
    // The task for number: fails at failAt; later ones take a while, so that
    // they are still running when the failure is taken back.
    auto Task(int number, int failAt) {
        return [this, number, failAt](const StopFlags& stop, bool) -> Made {
            ++m_begun;
            if (number == failAt)
                throw std::runtime_error("task " + std::to_string(number));
            if (number > failAt)
                for (int i = 0; i < 50 && !*stop.operation; ++i)
                    std::this_thread::sleep_for(1ms);
            return Made{number};
        };
    }
};

TEST_P(InOrderTest, ResultsComeBackInOrderAndAFailureEndsTheRest) {
    const unsigned workers = GetParam();
    std::vector<int> taken;
    std::string failure;
    {
        auto leftOver = [this](Made made) { m_leftOver.push_back(made.number); };
        InOrder<Made> work(workers, nullptr, leftOver);
        EXPECT_EQ(work.Workers(), workers);
        int next = 1;
        try {
            while (next <= 20 || !work.Empty()) {
                while (next <= 20 && work.HasRoom())
                    work.Give(Task(next++, 6));
                taken.push_back(work.TakeNext().number);
            }
        } catch (const std::runtime_error& error) {
            failure = error.what();
            work.Abandon();
        }
        EXPECT_TRUE(work.Empty());
    }
    EXPECT_EQ(failure, "task 6");
    EXPECT_EQ(taken, (std::vector<int>{1, 2, 3, 4, 5}));
    // Every task begun after the failure came back to be undone, and none
    // ran beyond what was given out.
    for (const int number : m_leftOver)
        EXPECT_GT(number, 6);
    EXPECT_EQ(m_begun, 6 + static_cast<int>(m_leftOver.size()));
    if (workers == 1) {
        EXPECT_TRUE(m_leftOver.empty()) << "one worker runs nothing ahead";
    } else {
        EXPECT_LE(m_leftOver.size(), 2 * workers - 1);
    }
}

TEST_P(InOrderTest, UnwindingWaitsForTheRunningTasksAndUndoesThem) {
    const unsigned workers = GetParam();
    {
        auto leftOver = [this](Made made) { m_leftOver.push_back(made.number); };
        InOrder<Made> work(workers, nullptr, leftOver);
        for (int number = 1; work.HasRoom(); ++number)
            work.Give(Task(number, 0));
        // The owner leaves without taking anything back.
    }
    // Nothing ran on one worker: its tasks wait for the owner to ask.
    EXPECT_EQ(m_begun, static_cast<int>(m_leftOver.size()));
    if (workers == 1) {
        EXPECT_EQ(m_begun, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, InOrderTest, ::testing::Values(1u, 3u));

// A worker that lacks a descriptor or memory costs the workers, never a
// task: that task and those after it run on the owner's thread, in order.
TEST(InOrderShortage, LeavesTheTaskAndTheRestToTheOwnersThread) {
    struct Case {
        const char* what;
        std::function<void()> shortage;
    };
    const Case cases[] = {
        {"no descriptor", [] { throw ShortOfResources(); }},
        {"no memory", [] { throw std::bad_alloc(); }},
    };
    const std::thread::id owner = std::this_thread::get_id();
    struct Ran {
        int number = 0;
        bool onTheOwnersThread = false;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InOrder<Ran> work(3, nullptr);
        ASSERT_EQ(work.Start(), 3u);
        std::vector<Ran> taken;
        std::atomic<int> runs[13] = {};
        bool shortOnce = false;
        int next = 1;
        int givenAlone = 0; // the first task given out once the workers were given up
        while (next <= 12 || !work.Empty()) {
            while (next <= 12 && work.HasRoom()) {
                work.Give([&, number = next++](const StopFlags&, bool alone) {
                    ++runs[number];
                    if (number == 4 && !alone) {
                        shortOnce = true;
                        c.shortage();
                    }
                    return Ran{number, std::this_thread::get_id() == owner};
                });
            }
            taken.push_back(work.TakeNext());
            if (taken.back().number == 4)
                givenAlone = next;
        }
        EXPECT_TRUE(shortOnce);
        EXPECT_EQ(work.Workers(), 1u);
        ASSERT_EQ(taken.size(), 12u);
        for (int number = 1; number <= 12; ++number) {
            EXPECT_EQ(taken[number - 1].number, number);
            // What came back whole before the workers were given up is
            // kept, not done again.
            EXPECT_EQ(runs[number], number == 4 ? 2 : 1) << number;
        }
        EXPECT_TRUE(taken[3].onTheOwnersThread);
        // Whatever was given out after the workers were given up ran on the
        // owner's thread.
        ASSERT_LE(givenAlone, 12);
        for (int number = givenAlone; number <= 12; ++number)
            EXPECT_TRUE(taken[number - 1].onTheOwnersThread) << number;
    }
}

TEST(SplitStreams, AsManyAsPayForTheSegmentsAndTheDisk) {
    constexpr std::int64_t MiB = 1024 * 1024;
    struct Case {
        const char* what;
        StreamFacts facts;
        unsigned streams;
    };
    const Case cases[] = {
        {"large segments", {15, 10 * MiB, 2048 * MiB, false, false}, 8},
        {"the floppy size", {15, 1400 * 1024, 2048 * MiB, false, false}, 8},
        {"no more than the processors", {3, 10 * MiB, 2048 * MiB, false, false}, 3},
        {"one processor", {1, 10 * MiB, 2048 * MiB, false, false}, 1},
        {"middle segments", {15, 128 * 1024, 2048 * MiB, false, false}, 4},
        {"small segments", {15, 1024, 100 * MiB, false, false}, 2},
        {"a spinning disk", {15, 10 * MiB, 2048 * MiB, true, false}, 1},
        {"shared blocks", {15, 10 * MiB, 2048 * MiB, false, true}, 4},
        {"a small file", {15, 10 * MiB, 20 * MiB, false, false}, 2},
        {"a file smaller than a stream's share", {15, 1024, 3000, false, false}, 1},
        {"an empty file", {15, 1024, 0, false, false}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitStreams(c.facts), c.streams) << c.what;
}

} // namespace
} // namespace partwright
