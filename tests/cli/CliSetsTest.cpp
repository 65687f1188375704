#include "CliRunner.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace partwright::testing {
namespace {

struct PartsCase {
    const char* name;
    std::size_t fileSize;
    std::string parts;
    std::size_t segmentBytes; // of every segment but the last
    int segments;
    std::string note; // the line after "Done!!", if any
};

void PrintTo(const PartsCase& row, std::ostream* out) {
    *out << row.name;
}

class CliParts : public ::testing::TestWithParam<PartsCase> {};

TEST_P(CliParts, MakesAtMostThatManySegmentsAndSaysWhenFewer) {
    const PartsCase& row = GetParam();
    const TempFolder folder;
    const std::string source = folder / "data";
    const std::string bytes = RandomBytes(row.fileSize, 9);
    WriteBytes(source, bytes);

    const CliResult split = RunCli({"split", "--parts", row.parts, source});
    EXPECT_EQ(split.status, 0) << split.err;
    EXPECT_EQ(split.out, "Done!!\n" + row.note);
    EXPECT_EQ(split.err, "");
    EXPECT_TRUE(
        ReadFile(source + ".fsm").ends_with("\r\n" + std::to_string(row.segments) + "\r\n"));
    std::string joined;
    for (int number = 1; number <= row.segments; ++number) {
        const std::string segment = ReadFile(source + "." + std::to_string(number) + ".fss");
        if (number < row.segments) {
            EXPECT_EQ(segment.size(), row.segmentBytes) << number;
        }
        joined += segment;
    }
    EXPECT_EQ(joined, bytes);
    EXPECT_FALSE(fs::exists(source + "." + std::to_string(row.segments + 1) + ".fss"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliParts,
    ::testing::Values(
        PartsCase{"ExactMultiple", 8192, "4", 2048, 4, ""},
        PartsCase{"OneByteMoreThanAMultiple", 8193, "4", 3072, 3,
                  "3 segments of 3 KB, not 4: no whole number of KB cuts this file into 4.\n"},
        PartsCase{"SmallerThanNKb", 3000, "4", 1024, 3,
                  "3 segments of 1 KB, not 4: no whole number of KB cuts this file into 4.\n"},
        PartsCase{"OneByte", 1, "2", 1, 1,
                  "1 segment of 1 KB, not 2: no whole number of KB cuts this file into 2.\n"},
        PartsCase{"Empty", 0, "3", 0, 0,
                  "0 segments of 1 KB, not 3: no whole number of KB cuts this file into 3.\n"},
        PartsCase{"OnePart", 5000, "1", 5000, 1, ""},
        PartsCase{"ManyParts", 100 * 1024, "100", 1024, 100, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliParts, QuietSaysNothingOfFewerSegments) {
    const TempFolder folder;
    WriteBytes(folder / "data", RandomBytes(3000, 10));
    const CliResult split = RunCli({"split", "-q", "-p", "4", folder / "data"});
    EXPECT_EQ(split.status, 0);
    EXPECT_EQ(split.out, "");
}

class CliSegmentNamed : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(m_source, m_bytes);
        ASSERT_EQ(RunCli({"split", "-s", "1", m_source}).status, 0);
        fs::remove(m_source);
    }
    TempFolder m_folder;
    const std::string m_source = m_folder / "backup.tar";
    const std::string m_bytes = RandomBytes(3000, 11);
};

TEST_F(CliSegmentNamed, JoinsFromEachSegmentOfTheSet) {
    for (const char* segment : {"backup.tar.1.fss", "backup.tar.2.fss", "backup.tar.3.fss"}) {
        SCOPED_TRACE(segment);
        const CliResult join = RunCli({"join", m_folder / segment});
        EXPECT_EQ(join.status, 0) << join.err;
        EXPECT_EQ(join.out, "Complete!\n");
        EXPECT_EQ(ReadFile(m_source), m_bytes);
        fs::remove(m_source);
    }
    // Relative to the working folder, as a user in the set's folder types it.
    const CliResult join = RunCli({"join", "backup.tar.2.fss"}, {.folder = m_folder.Path()});
    EXPECT_EQ(join.status, 0) << join.err;
    EXPECT_EQ(ReadFile(m_source), m_bytes);
}

TEST_F(CliSegmentNamed, ChecksAsIfTheMainFileWereNamed) {
    const CliResult fromMainFile = RunCli({"check", m_source + ".fsm"});
    const CliResult fromSegment = RunCli({"check", m_source + ".3.fss"});
    EXPECT_EQ(fromSegment.status, 0);
    EXPECT_EQ(fromSegment.out, fromMainFile.out);
    EXPECT_EQ(fromSegment.err, "");
}

TEST_F(CliSegmentNamed, WithoutItsMainFileSaysSoInPlainWords) {
    fs::remove(m_source + ".fsm");
    const auto before = ListFolder(m_folder.Path());
    for (const char* command : {"join", "check"}) {
        SCOPED_TRACE(command);
        const CliResult result = RunCli({command, "backup.tar.2.fss"}, {.folder = m_folder.Path()});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "partwright-cli: 'backup.tar.2.fss' is a segment, and the main file "
                              "of its set, 'backup.tar.fsm', is missing.\n");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(ListFolder(m_folder.Path()), before);
    }
}

TEST_F(CliSegmentNamed, ANameNoSplitWritesIsReadAsAMainFile) {
    fs::rename(m_source + ".2.fss", m_source + ".02.fss");
    const CliResult join = RunCli({"join", m_source + ".02.fss"});
    EXPECT_EQ(join.status, 1);
    EXPECT_EQ(join.err, "partwright-cli: File is corrupted.\n");
}

} // namespace
} // namespace partwright::testing
