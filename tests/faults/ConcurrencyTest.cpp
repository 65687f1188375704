// Two partwright-cli processes on the same files at once. Each must either
// finish correctly or refuse with one of the documented texts; whatever the
// interleaving, the set and the recreated file hold the right bytes.
#include "SetCheck.h"
#include "Support.h"

#include <partwright/MainFile.h>
#include <partwright/Operations.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace faults {
namespace {

using partwright::MainFileName;

constexpr int kTrials = 12;
// Small segments make an operation long enough for the other to overlap it.
constexpr const char* kSetSize = "4";
constexpr const char* kOtherSize = "256";

struct Operation {
    bool join;
    const char* size; // for a split
};

std::vector<std::string> Arguments(const Operation& operation, const std::string& base) {
    if (operation.join)
        return {"join", "--quiet", MainFileName(base)};
    return {"split", "--quiet", "--size", operation.size, base};
}

// What one process may say: its success text, or a refusal because the other
// holds a file, or (a join) because a split has just removed the main file or
// another join is recreating the file.
testing::AssertionResult FinishedOrRefused(const Operation& operation, const Outcome& outcome,
                                           const std::string& base) {
    if (outcome.signal != 0)
        return testing::AssertionFailure() << "killed: " << outcome;
    if (outcome.exitCode == 0)
        return testing::AssertionSuccess();
    // The text, then the file and the reason on a line of their own.
    static const std::regex inUse(
        "partwright-cli: Cannot (open|create) file \"[^\"]*\"\\.\n"
        "partwright-cli: '[^']*': The file is in use by another process\n");
    if (std::regex_match(outcome.err, inUse))
        return testing::AssertionSuccess();
    if (!operation.join && outcome.exitCode == 1 &&
        outcome.err == std::string("partwright-cli: ") + partwright::texts::kCantRead +
                           "\npartwright-cli: '" + base +
                           "': The file is in use by another process\n")
        return testing::AssertionSuccess();
    // The other join holds the main file, or the file it recreates.
    for (const std::string& held : {MainFileName(base), base}) {
        if (operation.join && outcome.exitCode == 1 &&
            outcome.err == std::string("partwright-cli: ") + partwright::texts::kCantRecreate +
                               "\npartwright-cli: '" + held +
                               "': The file is in use by another process\n")
            return testing::AssertionSuccess();
    }
    if (operation.join && outcome.exitCode == 2 &&
        outcome.err == "partwright-cli: Cannot open file \"" + MainFileName(base) +
                           "\".\npartwright-cli: '" + MainFileName(base) +
                           "': No such file or directory\n")
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "neither finished nor refused plainly: " << outcome;
}

void RunPair(const Operation& first, const Operation& second) {
    const std::string source = RandomBytes(8 << 20, 40);
    std::mt19937 delays(41);
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        TempFolder dir;
        const std::string base = dir / "src.bin";
        WriteBytes(base, source);
        ASSERT_EQ(RunCli({"split", "--quiet", "--size", kSetSize, base}).exitCode, 0);

        // From the same moment to well into the first one's run.
        const auto delay = std::chrono::microseconds(delays() % 30000);
        Child a(CliArgv(Arguments(first, base)));
        std::this_thread::sleep_for(delay);
        Child b(CliArgv(Arguments(second, base)));
        const Outcome outcomeA = a.Wait();
        const Outcome outcomeB = b.Wait();

        EXPECT_TRUE(FinishedOrRefused(first, outcomeA, base));
        EXPECT_TRUE(FinishedOrRefused(second, outcomeB, base));
        // Joins write the source's bytes again; splits never change them.
        EXPECT_TRUE(FileHolds(base, source));
        EXPECT_TRUE(NoMainFileOrSetHolds(base, source));
        EXPECT_TRUE(OnlySetFilesLeft(dir.Path(), false));
        if (first.join != second.join || !first.join)
            continue;
        // Two joins of a whole set: at least one of them finishes.
        EXPECT_TRUE(outcomeA.exitCode == 0 || outcomeB.exitCode == 0) << outcomeA << outcomeB;
    }
}

// Two sources of one name split into one folder at once: one set of one
// base path. Whichever split comes second while the first runs refuses
// before it writes anything; the set left is wholly one source's, and a
// split that said "Done!!" last is the one whose set it is.
TEST(TwoProcesses, SplitsOfTwoSourcesOfOneNameIntoOneFolder) {
    const std::string first = RandomBytes(8 << 20, 42);
    const std::string second = RandomBytes(8 << 20, 43);
    std::mt19937 delays(44);
    int refused = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        TempFolder dir;
        ASSERT_EQ(mkdir((dir / "a").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir / "b").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
        WriteBytes(dir / "a/src.bin", first);
        WriteBytes(dir / "b/src.bin", second);
        const auto split = [&](const char* from) {
            return CliArgv(
                {"split", "--quiet", "--size", kSetSize, "--output-dir", dir / "out", dir / from});
        };
        const std::string base = dir / "out/src.bin";
        // An earlier set, which both would replace.
        ASSERT_EQ(RunCli({"split", "--quiet", "--size", kOtherSize, "--output-dir", dir / "out",
                          dir / "a/src.bin"})
                      .exitCode,
                  0);

        const auto delay = std::chrono::microseconds(delays() % 30000);
        Child a(split("a/src.bin"));
        std::this_thread::sleep_for(delay);
        Child b(split("b/src.bin"));
        const Outcome outcomeA = a.Wait();
        const Outcome outcomeB = b.Wait();

        EXPECT_TRUE(FinishedOrRefused({false, kSetSize}, outcomeA, base));
        EXPECT_TRUE(FinishedOrRefused({false, kSetSize}, outcomeB, base));
        refused += (outcomeA.exitCode != 0) + (outcomeB.exitCode != 0);
        if (outcomeA.exitCode == 0 && outcomeB.exitCode != 0)
            EXPECT_TRUE(SetHolds(base, first));
        else if (outcomeB.exitCode == 0 && outcomeA.exitCode != 0)
            EXPECT_TRUE(SetHolds(base, second));
        else
            EXPECT_TRUE(SetHolds(base, first) || SetHolds(base, second))
                << "a set of neither: " << outcomeA << outcomeB;
        EXPECT_TRUE(OnlySetFilesLeft(dir / "out", false));
    }
    // Most runs overlap: the lock was met, not only luck in the timing.
    EXPECT_GT(refused, 0);
}

TEST(TwoProcesses, SplitAndSplit) {
    RunPair({false, kSetSize}, {false, kOtherSize});
}

TEST(TwoProcesses, SplitAndJoin) {
    RunPair({false, kOtherSize}, {true, nullptr});
}

TEST(TwoProcesses, JoinAndSplit) {
    RunPair({true, nullptr}, {false, kOtherSize});
}

TEST(TwoProcesses, JoinAndJoin) {
    RunPair({true, nullptr}, {true, nullptr});
}

} // namespace
} // namespace faults
