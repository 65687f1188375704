// partwright-cli under the limits a user or a service may set: fewer
// descriptors or threads than the side-by-side split would take cost it
// workers, never the set.
#include "SetCheck.h"
#include "Support.h"

#include <partwright/ChecksumListName.h>
#include <partwright/MainFile.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace faults {
namespace {

using partwright::MainFileName;

// Under the sanitizers the program reserves far more memory than such a
// limit leaves, and their checks need descriptors of their own (a pipe to
// test memory with): what runs out is theirs. SideBySideSplitTest injects the
// same shortages there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST(Limits, ASplitUnderALimitMakesTheWholeSet) {
    if (kSanitized)
        GTEST_SKIP() << "the sanitizers' own needs would run out first";
    const char* const limits[] = {
        "-n 16",
        "-n 20",
        "-n 24",
        // Room for a few threads' stacks, not for eight.
        "-v 65536",
    };
    // Large enough that eight segments are copied at once.
    const std::string source = RandomBytes(80 << 20, 90);
    TempFolder dir;
    const std::string base = dir / "src.bin";
    WriteBytes(base, source);
    for (const char* limit : limits) {
        for (const bool checksums : {false, true}) {
            SCOPED_TRACE(std::string("ulimit ") + limit + (checksums ? ", --checksums" : ""));
            std::vector<std::string> argv = {
                "/bin/sh", "-c",    std::string("ulimit ") + limit + " && exec \"$0\" \"$@\"",
                CliPath(), "split", "--size",
                "1024",    base};
            if (checksums)
                argv.insert(argv.begin() + 5, "--checksums");
            const Outcome outcome = RunProgram(argv);
            EXPECT_EQ(outcome.exitCode, 0) << outcome;
            EXPECT_EQ(outcome.out, "Done!!\n") << outcome;
            EXPECT_TRUE(SetHolds(base, source));
            if (checksums) {
                // The list it wrote is whole: every segment matches it.
                EXPECT_EQ(RunCli({"check", "--quiet", MainFileName(base)}).exitCode, 0);
                std::remove(partwright::ChecksumListName(base).c_str());
            }
        }
    }
    EXPECT_TRUE(OnlySetFilesLeft(dir.Path(), false));
}

} // namespace
} // namespace faults
