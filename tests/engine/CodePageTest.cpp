// Name lines in the Windows code page: written where the name fits it, and
// read as the name of segments that arrived with UTF-8 names.
#include "CodePage.h"

#include "Fixtures.h"

#include <partwright/Join.h>
#include <partwright/MainFile.h>
#include <partwright/Split.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace partwright::testing {
namespace {

std::string MainFileWithName(const std::string& nameLine, int count) {
    return "File Splitter\r\nVersion 1.00\r\n*Warning* Don't modify!\r\n" + nameLine + "\r\n" +
           std::to_string(count) + "\r\n";
}

// PARTWRIGHT_CODEPAGE for one test, put back as it was.
class CodePageSetting {
public:
    explicit CodePageSetting(const char* codePage) {
        if (const char* before = std::getenv(kVariable))
            m_before = before;
        if (codePage)
            ::setenv(kVariable, codePage, 1);
        else
            ::unsetenv(kVariable);
    }
    ~CodePageSetting() {
        if (m_before)
            ::setenv(kVariable, m_before->c_str(), 1);
        else
            ::unsetenv(kVariable);
    }
    CodePageSetting(const CodePageSetting&) = delete;
    CodePageSetting& operator=(const CodePageSetting&) = delete;

private:
    static constexpr const char* kVariable = "PARTWRIGHT_CODEPAGE";
    std::optional<std::string> m_before;
};

struct NameLineCase {
    const char* codePage; // null: unset
    std::string name;     // UTF-8, or any bytes
    std::string line;
};

TEST(NameLine, InTheCodePageWhereEveryCharacterFitsElseAsItIs) {
    const NameLineCase cases[] = {
        {nullptr, "report.doc", "report.doc"},
        {nullptr, "Relev\xC3\xA9.doc", "Relev\xE9.doc"},
        {nullptr,
         "\xE2\x82\xAC"
         "uro.txt",
         "\x80uro.txt"},                                                           // the euro sign
        {nullptr, "\xE6\x97\xA5\xE6\x9C\xAC.txt", "\xE6\x97\xA5\xE6\x9C\xAC.txt"}, // no place
        {nullptr, "Relev\xC3\xA9 \xC4\x8D.doc", "Relev\xC3\xA9 \xC4\x8D.doc"}, // one char without
        {nullptr, "Relev\xE9.doc", "Relev\xE9.doc"}, // not UTF-8: as it is
        {"CP1250", "\xC4\x8D.doc", "\xE8.doc"},
        {"CP1250", "Relev\xC3\xA9 \xC4\x8D.doc", "Relev\xE9 \xE8.doc"},
        {"NO-SUCH-CODE-PAGE", "Relev\xC3\xA9.doc", "Relev\xC3\xA9.doc"},
    };
    for (const NameLineCase& row : cases) {
        SCOPED_TRACE(row.name + " in " + (row.codePage ? row.codePage : "the default"));
        const CodePageSetting setting(row.codePage);
        EXPECT_EQ(NameLineFor(row.name), row.line);
        EXPECT_EQ(MainFileText("/data/" + row.name, 3), MainFileWithName(row.line, 3));
    }
}

class WindowsSet : public TempFolderTest {
protected:
    // A set whose main file holds nameLine, its segments and source named name.
    void MakeSet(const std::string& nameLine, const std::string& name) {
        Write(Path(name + ".1.fss"), m_bytes.substr(0, 1024));
        Write(Path(name + ".2.fss"), m_bytes.substr(1024));
        Write(Path("set.fsm"), MainFileWithName(nameLine, 2));
    }
    const std::string m_bytes = Pattern(1500);
};

struct ReadCase {
    const char* codePage;
    std::string nameLine;
    std::string segmentsName; // the name the segments and the recreated file take
};

TEST_F(WindowsSet, TheNameLineIsTakenAsItStandsThenReadInTheCodePage) {
    const ReadCase cases[] = {
        {nullptr, "Relev\xE9.doc", "Relev\xC3\xA9.doc"},     // segments in UTF-8
        {nullptr, "Relev\xE9.doc", "Relev\xE9.doc"},         // segments as the line stands
        {nullptr, "Relev\xC3\xA9.doc", "Relev\xC3\xA9.doc"}, // a line in UTF-8
        {"CP1250",
         "\xE8"
         "ek.doc",
         "\xC4\x8D"
         "ek.doc"},
        {nullptr,
         "\x80"
         "uro.txt",
         "\xE2\x82\xAC"
         "uro.txt"},
    };
    for (const ReadCase& row : cases) {
        SCOPED_TRACE(row.segmentsName);
        const CodePageSetting setting(row.codePage);
        MakeSet(row.nameLine, row.segmentsName);
        const auto contents = ReadMainFile(Path("set.fsm"));
        ASSERT_TRUE(contents);
        EXPECT_EQ(contents->recreatedPath, Path(row.segmentsName));

        RecordingFeedback feedback;
        ASSERT_TRUE(JoinFile(Path("set.fsm"), feedback));
        EXPECT_EQ(Read(Path(row.segmentsName)), m_bytes);
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directory(Folder());
    }
}

TEST_F(WindowsSet, RawBytesWinWhereBothNamesHaveSegments) {
    MakeSet("Relev\xE9.doc", "Relev\xE9.doc");
    Write(Path("Relev\xC3\xA9.doc.1.fss"), "other");
    EXPECT_EQ(ReadMainFile(Path("set.fsm"))->recreatedPath, Path("Relev\xE9.doc"));
}

TEST_F(WindowsSet, TheOtherCodePageFindsNoSegments) {
    // In CP1252 the byte E8 is "è", not the "č" the segments carry. With no
    // segment under either name, the name is the one in UTF-8.
    MakeSet("\xE8"
            "ek.doc",
            "\xC4\x8D"
            "ek.doc");
    const CodePageSetting setting(nullptr);
    EXPECT_EQ(ReadMainFile(Path("set.fsm"))->recreatedPath, Path("\xC3\xA8"
                                                                 "ek.doc"));
    RecordingFeedback feedback;
    ExpectFailure([&] { JoinFile(Path("set.fsm"), feedback); },
                  "Cannot open file \"" +
                      Path("\xC3\xA8"
                           "ek.doc.1.fss") +
                      "\". No such file or directory");
    EXPECT_FALSE(Exists(Path("\xC3\xA8"
                             "ek.doc")));
}

TEST_F(WindowsSet, ASplitOfANameTheCodePageHoldsJoinsBack) {
    const CodePageSetting setting(nullptr);
    for (const std::string name : {"Relev\xC3\xA9.doc", "\xE6\x97\xA5\xE6\x9C\xAC.txt"}) {
        for (const std::size_t size : {0u, 3000u}) {
            SCOPED_TRACE(name + ", " + std::to_string(size) + " bytes");
            const std::string bytes = Pattern(size);
            Write(Path(name), bytes);
            RecordingFeedback splitting, joining;
            ASSERT_TRUE(SplitFile(Path(name), 1, splitting));
            ASSERT_EQ(::unlink(Path(name).c_str()), 0);
            ASSERT_TRUE(JoinFile(MainFileName(Path(name)), joining));
            EXPECT_EQ(Read(Path(name)), bytes);
            std::filesystem::remove_all(Folder());
            std::filesystem::create_directory(Folder());
        }
    }
}

} // namespace
} // namespace partwright::testing
