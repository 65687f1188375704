// A split or a join killed with SIGKILL at random points (a fixed count, from
// fixed seeds): no main file may describe missing data, and no file that was
// there before may be destroyed. Stopped by SIGINT, SIGTERM or SIGHUP, as a
// user or the system stops it, it also leaves nothing half written behind and
// ends by that signal.
#include "SetCheck.h"
#include "Support.h"

#include <partwright/MainFile.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>

namespace faults {
namespace {

using partwright::MainFileName;
using Clock = std::chrono::steady_clock;

constexpr int kKills = 20;

// How long an unkilled run takes at best, so that the kills spread over all
// of it even when the machine is busier while it is measured.
std::chrono::microseconds Duration(const std::vector<std::string>& arguments) {
    auto shortest = std::chrono::microseconds::max();
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        const Outcome outcome = RunCli(arguments);
        EXPECT_EQ(outcome.exitCode, 0) << outcome;
        shortest = std::min(
            shortest, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start));
    }
    return shortest;
}

// A run that finished before its kill shows that the runs have become faster
// than when they were measured (a machine less busy now): the later kills
// aim earlier, so that most of them still land while the work goes on.
std::chrono::microseconds ShorterIfFinished(std::chrono::microseconds duration,
                                            const Outcome& outcome, int signal = SIGKILL) {
    return outcome.signal == signal ? duration : duration * 3 / 4;
}

Outcome KilledAfter(const std::vector<std::string>& arguments, std::chrono::microseconds delay,
                    int signal = SIGKILL) {
    Child child(CliArgv(arguments));
    std::this_thread::sleep_for(delay);
    child.Kill(signal);
    return child.Wait();
}

// Kills splits of a source of sourceBytes into newKB segments, each over an
// earlier set of olderKB segments.
void KillSplitsReplacingAnEarlierSet(std::size_t sourceBytes, const char* olderKB,
                                     const char* newKB) {
    const std::string older = RandomBytes(sourceBytes, 50);
    const std::string source = RandomBytes(sourceBytes, 51);
    std::chrono::microseconds duration;
    {
        TempFolder dir;
        WriteBytes(dir / "src.bin", source);
        duration = Duration({"split", "--size", newKB, dir / "src.bin"});
    }
    std::mt19937 random(52);
    int killed = 0;
    for (int trial = 0; trial < kKills; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        TempFolder dir;
        const std::string base = dir / "src.bin";
        WriteBytes(base, older);
        ASSERT_EQ(RunCli({"split", "--size", olderKB, base}).exitCode, 0);
        WriteBytes(base, source);

        const auto delay = duration * (random() % 1200) / 1000;
        const Outcome outcome = KilledAfter({"split", "--size", newKB, base}, delay);
        killed += outcome.signal == SIGKILL;
        duration = ShorterIfFinished(duration, outcome);

        EXPECT_TRUE(FileHolds(base, source));
        if (Exists(MainFileName(base))) {
            // The earlier main file stays only while its set is untouched.
            const bool newSet = SetHolds(base, source);
            EXPECT_TRUE(newSet || SetHolds(base, older)) << SetHolds(base, source).message();
        }
        EXPECT_TRUE(OnlySetFilesLeft(dir.Path(), true));
    }
    EXPECT_GE(killed, kKills / 4) << "too few runs were killed while they worked";
}

TEST(Killed, SplitReplacingAnEarlierSet) {
    KillSplitsReplacingAnEarlierSet(4 << 20, "4", "3");
}

// A source large enough that several segments are copied at once.
TEST(Killed, SplitOfSegmentsCopiedSideBySide) {
    KillSplitsReplacingAnEarlierSet(48 << 20, "1536", "1024");
}

TEST(Killed, JoinOverAnExistingFile) {
    const std::string source = RandomBytes(4 << 20, 53);
    const std::string before = RandomBytes(100000, 54);
    std::chrono::microseconds duration;
    {
        TempFolder dir;
        WriteBytes(dir / "src.bin", source);
        ASSERT_EQ(RunCli({"split", "--size", "4", dir / "src.bin"}).exitCode, 0);
        duration = Duration({"join", MainFileName(dir / "src.bin")});
    }
    std::mt19937 random(55);
    int killed = 0;
    for (int trial = 0; trial < kKills; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        TempFolder dir;
        const std::string base = dir / "src.bin";
        WriteBytes(base, source);
        ASSERT_EQ(RunCli({"split", "--size", "4", base}).exitCode, 0);
        WriteBytes(base, before);

        const auto delay = duration * (random() % 1200) / 1000;
        const Outcome outcome = KilledAfter({"join", MainFileName(base)}, delay);
        killed += outcome.signal == SIGKILL;
        duration = ShorterIfFinished(duration, outcome);

        const auto recreated = ReadBytes(base);
        EXPECT_TRUE(recreated == before || recreated == source)
            << "the file of the recreated name holds " << recreated.value_or("").size()
            << " other bytes";
        EXPECT_TRUE(SetHolds(base, source));
        EXPECT_TRUE(OnlySetFilesLeft(dir.Path(), true));
    }
    EXPECT_GE(killed, kKills / 4) << "too few runs were killed while they worked";
}

class Stopped : public ::testing::TestWithParam<int> {};

std::string SignalName(const ::testing::TestParamInfo<int>& info) {
    return info.param == SIGINT ? "SIGINT" : info.param == SIGTERM ? "SIGTERM" : "SIGHUP";
}

constexpr int kStops = 12;

TEST_P(Stopped, SplitLeavesOnlyFinishedSegmentsAndNoMainFile) {
    const int signal = GetParam();
    const std::string source = RandomBytes(4 << 20, 56);
    std::chrono::microseconds duration;
    {
        TempFolder dir;
        WriteBytes(dir / "src.bin", source);
        duration = Duration({"split", "--size", "3", dir / "src.bin"});
    }
    std::mt19937 random(57 + signal);
    int stopped = 0;
    for (int trial = 0; trial < kStops; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        TempFolder dir;
        const std::string base = dir / "src.bin";
        WriteBytes(base, source);

        const auto delay = duration * (random() % 1100) / 1000;
        const Outcome outcome = KilledAfter({"split", "--size", "3", base}, delay, signal);
        stopped += outcome.signal == signal;
        duration = ShorterIfFinished(duration, outcome, signal);

        EXPECT_TRUE(outcome.signal == signal || outcome.exitCode == 0) << outcome;
        EXPECT_EQ(outcome.err, "") << outcome;
        EXPECT_TRUE(FileHolds(base, source));
        if (Exists(MainFileName(base))) {
            EXPECT_TRUE(SetHolds(base, source));
        } else {
            // Every segment left is whole, and they run from 1 without a gap.
            int count = 0;
            while (Exists(partwright::SegmentFileName(base, count + 1)))
                ++count;
            EXPECT_TRUE(SegmentBytes(base, count) == source.substr(0, count * 3072u))
                << "segment " << count << " is not whole";
        }
        EXPECT_TRUE(OnlySetFilesLeft(dir.Path(), false));
    }
    EXPECT_GE(stopped, kStops / 4) << "too few runs were stopped while they worked";
}

TEST_P(Stopped, JoinLeavesTheOldFileAndNoUnnamedOne) {
    const int signal = GetParam();
    const std::string source = RandomBytes(4 << 20, 58);
    const std::string before = RandomBytes(100000, 59);
    std::chrono::microseconds duration;
    {
        TempFolder dir;
        WriteBytes(dir / "src.bin", source);
        ASSERT_EQ(RunCli({"split", "--size", "4", dir / "src.bin"}).exitCode, 0);
        duration = Duration({"join", MainFileName(dir / "src.bin")});
    }
    std::mt19937 random(60 + signal);
    int stopped = 0;
    for (int trial = 0; trial < kStops; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        TempFolder dir;
        const std::string base = dir / "src.bin";
        WriteBytes(base, source);
        ASSERT_EQ(RunCli({"split", "--size", "4", base}).exitCode, 0);
        WriteBytes(base, before);

        const auto delay = duration * (random() % 1100) / 1000;
        const Outcome outcome = KilledAfter({"join", MainFileName(base)}, delay, signal);
        stopped += outcome.signal == signal;
        duration = ShorterIfFinished(duration, outcome, signal);

        EXPECT_TRUE(outcome.signal == signal || outcome.exitCode == 0) << outcome;
        EXPECT_EQ(outcome.err, "") << outcome;
        const auto recreated = ReadBytes(base);
        EXPECT_TRUE(recreated == before || recreated == source)
            << "the file of the recreated name holds " << recreated.value_or("").size()
            << " other bytes";
        EXPECT_TRUE(SetHolds(base, source));
        EXPECT_TRUE(OnlySetFilesLeft(dir.Path(), false));
    }
    EXPECT_GE(stopped, kStops / 4) << "too few runs were stopped while they worked";
}

INSTANTIATE_TEST_SUITE_P(Signals, Stopped, ::testing::Values(SIGINT, SIGTERM, SIGHUP), SignalName);

} // namespace
} // namespace faults
