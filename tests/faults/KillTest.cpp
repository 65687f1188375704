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
#include <functional>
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

// Runs count commands, each in a folder of its own that prepare lays out
// (giving the file the command works on), and each ended by signal at a
// random point of what an unkilled run takes, spread up to spreadPerMille of
// it; check judges what each left. At least a quarter must have been ended
// while they worked.
struct Trials {
    int count;
    unsigned seed;
    int spreadPerMille;
    int signal = SIGKILL;
};
using Prepare = std::function<std::string(const TempFolder&)>;
using Command = std::function<std::vector<std::string>(const std::string&)>;
using Check = std::function<void(const Outcome&, const TempFolder&, const std::string&)>;

void EndAtRandomPoints(const Trials& trials, const Prepare& prepare, const Command& command,
                       const Check& check) {
    std::chrono::microseconds duration;
    {
        TempFolder dir;
        duration = Duration(command(prepare(dir)));
    }
    std::mt19937 random(trials.seed);
    int ended = 0;
    for (int trial = 0; trial < trials.count; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        TempFolder dir;
        const std::string base = prepare(dir);
        const auto delay = duration * static_cast<int>(random() % trials.spreadPerMille) / 1000;
        const Outcome outcome = KilledAfter(command(base), delay, trials.signal);
        ended += outcome.signal == trials.signal;
        duration = ShorterIfFinished(duration, outcome, trials.signal);
        check(outcome, dir, base);
    }
    EXPECT_GE(ended, trials.count / 4) << "too few runs were ended while they worked";
}

// A folder holding src.bin with source, split at kb, then src.bin rewritten
// with after.
Prepare SetOf(const std::string& source, const char* kb, const std::string& after) {
    return [&source, kb, &after](const TempFolder& dir) {
        const std::string base = dir / "src.bin";
        WriteBytes(base, source);
        EXPECT_EQ(RunCli({"split", "--size", kb, base}).exitCode, 0);
        WriteBytes(base, after);
        return base;
    };
}

Command SplitAt(const char* kb) {
    return [kb](const std::string& base) {
        return std::vector<std::string>{"split", "--size", kb, base};
    };
}

std::vector<std::string> JoinOf(const std::string& base) {
    return {"join", MainFileName(base)};
}

// The file of the recreated name holds the old bytes or the whole source.
void ExpectOldFileOrWhole(const std::string& base, const std::string& before,
                          const std::string& source) {
    const auto recreated = ReadBytes(base);
    EXPECT_TRUE(recreated == before || recreated == source)
        << "the file of the recreated name holds " << recreated.value_or("").size()
        << " other bytes";
}

// Kills splits of a source of sourceBytes into newKB segments, each over an
// earlier set of olderKB segments.
void KillSplitsReplacingAnEarlierSet(std::size_t sourceBytes, const char* olderKB,
                                     const char* newKB) {
    const std::string older = RandomBytes(sourceBytes, 50);
    const std::string source = RandomBytes(sourceBytes, 51);
    EndAtRandomPoints({kKills, 52, 1200}, SetOf(older, olderKB, source), SplitAt(newKB),
                      [&](const Outcome&, const TempFolder& dir, const std::string& base) {
                          EXPECT_TRUE(FileHolds(base, source));
                          if (Exists(MainFileName(base))) {
                              // The earlier main file stays only while its set is untouched.
                              const bool newSet = SetHolds(base, source);
                              EXPECT_TRUE(newSet || SetHolds(base, older))
                                  << SetHolds(base, source).message();
                          }
                          // No segment is ever left part written: each name
                          // holds a whole segment, of the new set or the old.
                          const std::size_t newBytes = std::stoul(newKB) * 1024;
                          const std::size_t oldBytes = std::stoul(olderKB) * 1024;
                          for (int k = 1; Exists(partwright::SegmentFileName(base, k)); ++k) {
                              const auto bytes = ReadBytes(partwright::SegmentFileName(base, k));
                              EXPECT_TRUE(bytes == source.substr((k - 1) * newBytes, newBytes) ||
                                          bytes == older.substr((k - 1) * oldBytes, oldBytes))
                                  << "segment " << k << " is part written";
                          }
                          EXPECT_TRUE(OnlySetFilesLeft(dir.Path(), true));
                      });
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
    EndAtRandomPoints({kKills, 55, 1200}, SetOf(source, "4", before), JoinOf,
                      [&](const Outcome&, const TempFolder& dir, const std::string& base) {
                          ExpectOldFileOrWhole(base, before, source);
                          EXPECT_TRUE(SetHolds(base, source));
                          EXPECT_TRUE(OnlySetFilesLeft(dir.Path(), true));
                      });
}

class Stopped : public ::testing::TestWithParam<int> {};

std::string SignalName(const ::testing::TestParamInfo<int>& info) {
    return info.param == SIGINT ? "SIGINT" : info.param == SIGTERM ? "SIGTERM" : "SIGHUP";
}

constexpr int kStops = 12;

// Ended by its own signal, or done before it came; either way silent.
void ExpectStoppedOrDone(const Outcome& outcome, int signal) {
    EXPECT_TRUE(outcome.signal == signal || outcome.exitCode == 0) << outcome;
    EXPECT_EQ(outcome.err, "") << outcome;
}

TEST_P(Stopped, SplitLeavesOnlyFinishedSegmentsAndNoMainFile) {
    const int signal = GetParam();
    const std::string source = RandomBytes(4 << 20, 56);
    const Prepare sourceAlone = [&source](const TempFolder& dir) {
        const std::string base = dir / "src.bin";
        WriteBytes(base, source);
        return base;
    };
    EndAtRandomPoints(
        {kStops, static_cast<unsigned>(57 + signal), 1100, signal}, sourceAlone, SplitAt("3"),
        [&](const Outcome& outcome, const TempFolder& dir, const std::string& base) {
            ExpectStoppedOrDone(outcome, signal);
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
        });
}

TEST_P(Stopped, JoinLeavesTheOldFileAndNoUnnamedOne) {
    const int signal = GetParam();
    const std::string source = RandomBytes(4 << 20, 58);
    const std::string before = RandomBytes(100000, 59);
    EndAtRandomPoints({kStops, static_cast<unsigned>(60 + signal), 1100, signal},
                      SetOf(source, "4", before), JoinOf,
                      [&](const Outcome& outcome, const TempFolder& dir, const std::string& base) {
                          ExpectStoppedOrDone(outcome, signal);
                          ExpectOldFileOrWhole(base, before, source);
                          EXPECT_TRUE(SetHolds(base, source));
                          EXPECT_TRUE(OnlySetFilesLeft(dir.Path(), false));
                      });
}

INSTANTIATE_TEST_SUITE_P(Signals, Stopped, ::testing::Values(SIGINT, SIGTERM, SIGHUP), SignalName);

} // namespace
} // namespace faults
