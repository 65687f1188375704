// A split or a join killed with SIGKILL at random points (a fixed count, from
// fixed seeds): no main file may describe missing data, and no file that was
// there before may be destroyed. Stopped by SIGINT, SIGTERM or SIGHUP, as a
// user or the system stops it, it also leaves nothing half written behind and
// ends by that signal.
#include "SetCheck.h"
#include "Support.h"
#include "files/Place.h"
#include "split/SetLock.h"

#include <partwright/MainFile.h>
#include <partwright/Operations.h>
#include <partwright/SetInspection.h>
#include <partwright/testing/FaultInjection.h>
#include <partwright/testing/HeldLock.h>
#include <partwright/testing/Unprivileged.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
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
    EndAtRandomPoints(
        {kKills, 52, 1200}, SetOf(older, olderKB, source), SplitAt(newKB),
        [&](const Outcome&, const TempFolder& dir, const std::string& base) {
            EXPECT_TRUE(FileHolds(base, source));
            if (Exists(MainFileName(base))) {
                // The earlier main file stays only while its set is untouched.
                const bool newSet = SetHolds(base, source);
                EXPECT_TRUE(newSet || SetHolds(base, older)) << SetHolds(base, source).message();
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
            // What a kill leaves of the set's lock stops nothing,
            // and is not the test's to leave.
            std::remove(partwright::SetLockPlace::Of(partwright::Place(base)).path.c_str());
        });
}

TEST(Killed, SplitReplacingAnEarlierSet) {
    KillSplitsReplacingAnEarlierSet(4 << 20, "4", "3");
}

// A source large enough that several segments are copied at once.
TEST(Killed, SplitOfSegmentsCopiedSideBySide) {
    KillSplitsReplacingAnEarlierSet(48 << 20, "1536", "1024");
}

// Whatever the instant of the kill, the next look at the set leaves no
// hidden copy, and says so where it removed one.
TEST(Killed, JoinOverAnExistingFile) {
    const std::string source = RandomBytes(4 << 20, 53);
    const std::string before = RandomBytes(100000, 54);
    EndAtRandomPoints({kKills, 55, 1200}, SetOf(source, "4", before), JoinOf,
                      [&](const Outcome&, const TempFolder& dir, const std::string& base) {
                          ExpectOldFileOrWhole(base, before, source);
                          EXPECT_TRUE(SetHolds(base, source));
                          const bool leftOver = !OnlySetFilesLeft(dir.Path(), false);
                          const Outcome check = RunCli({"check", MainFileName(base)});
                          EXPECT_EQ(check.exitCode, 0) << check;
                          EXPECT_EQ(check.err.find("a hidden copy that an earlier run left") !=
                                        std::string::npos,
                                    leftOver)
                              << check;
                          EXPECT_TRUE(OnlySetFilesLeft(dir.Path(), false));
                      });
}

// A repair killed at any instant leaves the set as it was or repaired, file
// by file: each lost file still lost or rebuilt whole, never anything worse,
// nothing else beside; and the next repair finishes the work.
TEST(Killed, Repair) {
    const std::string source = RandomBytes(24 << 20, 56);
    constexpr std::size_t kSegment = 512 * 1024;
    const int lost[] = {2, 17, 30, 48};
    const auto prepare = [&](const TempFolder& dir) {
        const std::string base = dir / "src.bin";
        WriteBytes(base, source);
        EXPECT_EQ(RunCli({"split", "--size", "512", "--recovery", "6", base}).exitCode, 0);
        std::remove(base.c_str());
        for (const int k : lost)
            std::remove(partwright::SegmentFileName(base, k).c_str());
        WriteBytes(partwright::SegmentFileName(base, 9), std::string(kSegment, 'x'));
        std::remove((base + ".3.fsr").c_str());
        return base;
    };
    const auto repair = [](const std::string& base) {
        return std::vector<std::string>{"repair", MainFileName(base)};
    };
    EndAtRandomPoints(
        {kKills, 57, 1000}, prepare, repair,
        [&](const Outcome&, const TempFolder& dir, const std::string& base) {
            for (int k = 1; k <= 48; ++k) {
                const auto bytes = ReadBytes(partwright::SegmentFileName(base, k));
                const std::string piece = source.substr((k - 1) * kSegment, kSegment);
                const bool wasLost = std::find(std::begin(lost), std::end(lost), k) != std::end(lost);
                EXPECT_TRUE(bytes == piece || (wasLost && !bytes) ||
                            (k == 9 && bytes == std::string(kSegment, 'x')))
                    << "segment " << k << " is neither as it was nor rebuilt";
            }
            const Outcome again = RunCli(repair(base));
            EXPECT_EQ(again.exitCode, 0) << again;
            EXPECT_TRUE(SegmentBytes(base, 48) == source);
            const Outcome check = RunCli({"check", "--quiet", MainFileName(base)});
            EXPECT_EQ(check.exitCode, 0) << check;
            for (const auto& name : ListFolder(dir.Path()))
                EXPECT_TRUE(name.starts_with("src.bin.")) << "left behind: " << name;
        });
}

// A join killed in the instant between giving the finished copy its hidden
// name and renaming it over the old file: the copy that it leaves is removed
// by the next join, split or check of the set, which says so; a file of
// that name that is not such a copy is left alone.
TEST(Killed, TheNextRunRemovesTheHiddenCopyOfAJoinKilledBeforeItsRename) {
    struct Case {
        const char* what;
        std::function<bool(const std::string& mainFile, std::vector<std::string>& told)> run;
        bool removed;
        // Done to the copy before the run; what it gives is kept till the end.
        std::function<std::shared_ptr<void>(const std::string& copy)> prepare = nullptr;
        bool asNobody = false; // needs root, which the case skips without
    };
    struct Told : RecordingFeedback {
        explicit Told(std::vector<std::string>& told) : m_told(told) {}
        void RemovedLeftOver(const std::string& path) override { m_told.push_back(path); }
        std::vector<std::string>& m_told;
    };
    struct Inspection : partwright::SetReport {
        explicit Inspection(std::vector<std::string>& told) : m_told(told) {}
        void RemovedLeftOver(const std::string& path) override { m_told.push_back(path); }
        void Segment(const partwright::SegmentFound&) override {}
        void Missing(std::int32_t, std::int32_t) override {}
        std::vector<std::string>& m_told;
    };
    const auto join = [](const std::string& mainFile, std::vector<std::string>& told) {
        Told feedback(told);
        return partwright::JoinFile(mainFile, feedback);
    };
    const auto check = [](const std::string& mainFile, std::vector<std::string>& told) {
        Inspection inspection(told);
        return partwright::InspectSet(mainFile, inspection).has_value();
    };
    const Case cases[] = {
        {"the next join", join, true},
        {"the next split",
         [](const std::string& mainFile, std::vector<std::string>& told) {
             Told feedback(told);
             const std::string base = mainFile.substr(0, mainFile.size() - 4);
             return partwright::SplitFile(base, 1, feedback);
         },
         true},
        {"the next check", check, true},
        {"the next check, while another process holds the copy", check, false,
         [](const std::string& copy) { return std::make_shared<HeldLock>(copy, LOCK_SH); }},
        {"the next check, where the copy has another name", check, false,
         [](const std::string& copy) {
             EXPECT_EQ(::link(copy.c_str(), (copy + ".other").c_str()), 0);
             return nullptr;
         }},
        {"the next check by another user", check, false, nullptr, true},
        {"the next check by the copy's owner", check, true,
         [](const std::string& copy) {
             OwnedByUnprivilegedUser(copy);
             return nullptr;
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asNobody && ::geteuid() != 0)
            continue;
        TempFolder dir;
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
        const std::string base = dir / "src.bin";
        const std::string source = RandomBytes(3000, 62);
        WriteBytes(base, source);
        ASSERT_EQ(RunCli({"split", "--size", "1", base}).exitCode, 0);
        WriteBytes(base, "old");
        for (const auto& name : ListFolder(dir.Path()))
            ASSERT_EQ(::chmod((dir / name).c_str(), 0666), 0);

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            partwright::testing::FaultInjection faults;
            faults.Calls().rename = [](int, const char*, int, const char*) {
                return ::raise(SIGKILL);
            };
            RecordingFeedback feedback;
            partwright::JoinFile(MainFileName(base), feedback);
            ::_exit(0);
        }
        ASSERT_EQ(WaitForEnd(child).signal, SIGKILL);
        EXPECT_TRUE(FileHolds(base, "old"));
        std::vector<std::string> copies;
        for (const auto& name : ListFolder(dir.Path())) {
            if (name.starts_with(".partwright-"))
                copies.push_back(dir / name);
        }
        ASSERT_EQ(copies.size(), 1u) << "the kill left no hidden copy";
        EXPECT_EQ(ReadBytes(copies[0]), source);
        [[maybe_unused]] const auto kept = c.prepare ? c.prepare(copies[0]) : nullptr;

        std::vector<std::string> told;
        {
            std::optional<partwright::testing::AsUnprivilegedUser> user;
            if (c.asNobody)
                user.emplace();
            EXPECT_TRUE(c.run(MainFileName(base), told));
        }
        EXPECT_EQ(Exists(copies[0]), !c.removed);
        EXPECT_EQ(told,
                  (c.removed ? std::vector<std::string>{copies[0]} : std::vector<std::string>{}));
    }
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
