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
    EXPECT_NE(first.find(" 35%  350 B of 1000 B"), std::string::npos) << first;
}

} // namespace
} // namespace partwright::cli
