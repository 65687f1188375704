// partwright-cli under the limits a user or a service may set: fewer
// descriptors or threads than the side-by-side split would take cost it
// workers, never the set.
#include "SetCheck.h"
#include "Support.h"

#include <gtest/gtest.h>

#include <string>

namespace faults {
namespace {

// Under the sanitizers the program reserves far more memory than any such
// limit leaves, for reasons of their own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST(Limits, ASplitUnderALimitMakesTheWholeSet) {
    struct Case {
        const char* limit; // as the shell's ulimit takes it
        bool onMemory;
    };
    const Case cases[] = {
        {"-n 16", false},
        {"-n 20", false},
        {"-n 24", false},
        // Room for a few threads' stacks, not for eight.
        {"-v 65536", true},
    };
    // Large enough that eight segments are copied at once.
    const std::string source = RandomBytes(80 << 20, 90);
    TempFolder dir;
    const std::string base = dir / "src.bin";
    WriteBytes(base, source);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("ulimit ") + c.limit);
        if (c.onMemory && kSanitized)
            continue;
        const Outcome outcome = RunProgram(
            {"/bin/sh", "-c", std::string("ulimit ") + c.limit + " && exec \"$0\" \"$@\"",
             CliPath(), "split", "--size", "1024", base});
        EXPECT_EQ(outcome.exitCode, 0) << outcome;
        EXPECT_EQ(outcome.out, "Done!!\n") << outcome;
        EXPECT_TRUE(SetHolds(base, source));
        EXPECT_TRUE(OnlySetFilesLeft(dir.Path(), false));
    }
}

} // namespace
} // namespace faults
