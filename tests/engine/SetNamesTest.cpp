// A set's file names read back: a name counts as a file of the set only
// where it is exactly what the split names that file.
#include <partwright/SetNames.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace partwright {
namespace {

// Names are made and then read back, which must return the same base and number. Blanks and
// folders in the base path stay as they are.
TEST(SetNames, TheNumberedNamesAreMadeFromTheBasePathUnchanged) {
    EXPECT_EQ(RecoveryFileName("/data/report.doc", 1), "/data/report.doc.1.fsr");
    EXPECT_EQ(RecoveryFileName(" a ", 120), " a .120.fsr");
    EXPECT_EQ(ChecksumListName("/data/report.doc "), "/data/report.doc .sha256sums");
    // The base "/data/x.3.fss" already looks like a segment: "/data/x.3.fss.1.fss" must read back
    // as that base and number 1, so the last number counts. An empty base is accepted too.
    for (const std::string base : {"report.doc", "/data/x.3.fss", " a.b ", ""}) {
        for (const std::int32_t number : {1, 9, 10, 255, 2147483647}) {
            SCOPED_TRACE(base + " " + std::to_string(number));
            const auto segment = ReadSegmentFileName(SegmentFileName(base, number));
            ASSERT_TRUE(segment);
            EXPECT_EQ(segment->basePath, base);
            EXPECT_EQ(segment->number, number);
            const auto recovery = ReadRecoveryFileName(RecoveryFileName(base, number));
            ASSERT_TRUE(recovery);
            EXPECT_EQ(recovery->basePath, base);
            EXPECT_EQ(recovery->number, number);
            // The two kinds differ only in their ending, and neither reader may take the other's
            // names.
            EXPECT_FALSE(ReadSegmentFileName(RecoveryFileName(base, number)));
            EXPECT_FALSE(ReadRecoveryFileName(SegmentFileName(base, number)));
        }
    }
}

struct NumberCase {
    const char* name;
    std::optional<std::int32_t> number; // of the set "data"
};

// Numbers run from 1 to 2147483647, and 2147483648 is one too many for the 32-bit result. The
// signs, the blank and the leading zero are forms that a lenient number parser would take, giving
// one segment several names. The base must match whole, so "xdata", "dat" and "data.x" fail.
TEST(SetNames, OnlyTheNameASplitWritesIsASegmentOfTheSet) {
    const NumberCase cases[] = {
        {"data.3.fss", 3},
        {"data.2147483647.fss", 2147483647},
        {"data.03.fss", std::nullopt},
        {"data.0.fss", std::nullopt},
        {"data.-1.fss", std::nullopt},
        {"data.+1.fss", std::nullopt},
        {"data. 1.fss", std::nullopt},
        {"data.$3.fss", std::nullopt},
        {"data.x3.fss", std::nullopt},
        {"data.2147483648.fss", std::nullopt},
        {"data..fss", std::nullopt},
        {"data.fss", std::nullopt},
        {"data.3.FSS", std::nullopt},
        {"data.3.fsr", std::nullopt},
        {"data.3.fss ", std::nullopt},
        {"other.3.fss", std::nullopt},
        {"xdata.3.fss", std::nullopt},
        {"data.x.3.fss", std::nullopt},
        {"dat.3.fss", std::nullopt},
    };
    for (const NumberCase& row : cases)
        EXPECT_EQ(SegmentNumberIn(row.name, "data"), row.number) << row.name;
    // Recovery names follow the same rule, so a few rows are enough: a good name, a leading zero,
    // the other ending and another set.
    EXPECT_EQ(RecoveryNumberIn("data.3.fsr", "data"), 3);
    EXPECT_EQ(RecoveryNumberIn("data.03.fsr", "data"), std::nullopt);
    EXPECT_EQ(RecoveryNumberIn("data.3.fss", "data"), std::nullopt);
    EXPECT_EQ(RecoveryNumberIn("other.3.fsr", "data"), std::nullopt);
}

TEST(SetNames, TheMainFilesNameGivesItsBasePath) {
    EXPECT_EQ(BasePathOfMainFile("report.doc.fsm"), "report.doc");
    EXPECT_EQ(BasePathOfMainFile("/data/ x .fsm"), "/data/ x ");
    // Nothing is left before the ending, and here an empty base is refused, unlike in the numbered
    // names above.
    EXPECT_EQ(BasePathOfMainFile(".fsm"), std::nullopt);
    EXPECT_EQ(BasePathOfMainFile("report.doc.FSM"), std::nullopt);
    EXPECT_EQ(BasePathOfMainFile("report.doc"), std::nullopt);
}

} // namespace
} // namespace partwright
