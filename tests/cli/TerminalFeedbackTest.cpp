#include "TerminalFeedback.h"

#include <gtest/gtest.h>

#include <sstream>

namespace partwright::cli {
namespace {

// An operation steps the bar, repaints it and then tells the bytes done; the
// line drawn must show those bytes, not the ones of the step before.
TEST(TerminalFeedback, ALineDrawnAfterAStepShowsThatStepsBytes) {
    std::ostringstream out;
    std::ostringstream err;
    std::ostringstream progress;
    TerminalFeedback feedback(out, err, &progress, false);
    feedback.SetPosition(35);
    feedback.RepaintNow();
    feedback.BytesDone(350, 1000);
    const std::string drawn = progress.str();
    ASSERT_FALSE(drawn.empty());
    const std::string first = drawn.substr(0, drawn.find('\r', 1));
    EXPECT_NE(first.find(" 35%   350 B of 1000 B"), std::string::npos) << first;
}

// A stream's bytes come with no total: neither a bar nor a percentage, which
// would stand still at 0% or run past 100%.
TEST(TerminalFeedback, BytesOfNoTotalAreDrawnWithoutABar) {
    std::ostringstream out;
    std::ostringstream err;
    std::ostringstream progress;
    TerminalFeedback feedback(out, err, &progress, false);
    feedback.SetPosition(0);
    feedback.SetPosition(101);
    feedback.RepaintNow();
    feedback.BytesDone(3 * 1024 * 1024, 0);
    const std::string drawn = progress.str();
    EXPECT_EQ(drawn.substr(0, drawn.find('\r', 1)), "\r   3.0 MiB done") << drawn;
}

// The first estimate of the time left comes from the first moments, when the
// rate swings most: it waits for a second of work or a few percent of it.
TEST(TerminalFeedback, TheTimeLeftShowsOnceTheRateIsSteady) {
    const struct {
        double seconds;
        std::uint64_t done; // of 10000 bytes
        bool shown;
    } cases[] = {
        {0.1, 100, false}, {0.9, 200, false},  {1.0, 10, true},
        {0.2, 300, true},  {0.06, 5000, true}, {5, 10000, false}, // nothing left
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s, " + std::to_string(c.done) + " bytes");
        TerminalFeedback::Clock::time_point now{};
        std::ostringstream out;
        std::ostringstream err;
        std::ostringstream progress;
        TerminalFeedback feedback(
            out, err, &progress, false, [] { return 200; }, [&now] { return now; });
        now += std::chrono::seconds(30); // the checks before the work
        feedback.SetPosition(0);
        now += std::chrono::duration_cast<TerminalFeedback::Clock::duration>(
            std::chrono::duration<double>(c.seconds));
        feedback.BytesDone(c.done, 10000);
        EXPECT_EQ(progress.str().find(" left") != std::string::npos, c.shown) << progress.str();
    }
}

} // namespace
} // namespace partwright::cli
