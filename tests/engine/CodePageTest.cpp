// Name lines in the Windows code page: written where the name fits it, and
// read as the name of segments that arrived with UTF-8 names.
#include "text/CodePage.h"

#include "Fixtures.h"

#include <partwright/CodePages.h>
#include <partwright/Join.h>
#include <partwright/MainFile.h>
#include <partwright/Split.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace partwright::testing {
namespace {

std::string MainFileWithName(const std::string& nameLine, int count) {
    return "File Splitter\r\nVersion 1.00\r\n*Warning* Don't modify!\r\n" + nameLine + "\r\n" +
           std::to_string(count) + "\r\n";
}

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
        {"CP932", "\xE6\x97\xA5\xE6\x9C\xAC.txt", "\x93\xFA\x96\x7B.txt"},
        // A character whose second byte in the code page is a backslash.
        {"CP932", "\xE8\xA1\xA8.txt", "\xE8\xA1\xA8.txt"},
    };
    for (const NameLineCase& row : cases) {
        SCOPED_TRACE(row.name + " in " + (row.codePage ? row.codePage : "the default"));
        const std::string codePage = ChosenCodePage(row.codePage);
        EXPECT_EQ(NameLineFor(row.name, codePage), row.line);
        EXPECT_EQ(MainFileText("/data/" + row.name, 3, codePage), MainFileWithName(row.line, 3));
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
        const std::string codePage = ChosenCodePage(row.codePage);
        MakeSet(row.nameLine, row.segmentsName);
        const auto contents = ReadMainFile(Path("set.fsm"), codePage);
        ASSERT_TRUE(contents);
        EXPECT_EQ(contents->recreatedPath, Path(row.segmentsName));

        RecordingFeedback feedback;
        ASSERT_TRUE(JoinFile(Path("set.fsm"), feedback, JoinOptions{.codePage = codePage}));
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

// The doubly encoded "Ã©.txt" in CP1252 is the bytes of "é.txt" in UTF-8, and
// so is "Г©.txt" in CP1251, whose line is then the very line of é.txt ("é"
// has no place there, so its line stays UTF-8). Each set's main file carries
// its own name, which tells the readings apart; before, the join of the
// first joined é.txt's segments over é.txt. A set made in CP1251 joins
// without it too.
TEST_F(WindowsSet, TheReadingThatIsTheMainFilesNameWins) {
    const std::string plain = "\xC3\xA9.txt"; // é.txt
    const struct {
        const char* what;
        const char* splitIn; // the code page of the split; null: the default
        std::string name;
        std::string beside; // another set in the folder; empty: none
        bool sameLine;      // the two sets' name lines are one
    } cases[] = {
        {"doubly encoded, beside the plain name", nullptr, "\xC3\x83\xC2\xA9.txt", plain, false},
        {"made in CP1251, beside a name of the same line", "CP1251", "\xD0\x93\xC2\xA9.txt", plain,
         true},
        {"made in CP1251, alone", "CP1251", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt",
         "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directory(Folder());
        std::vector<std::string> names{c.name};
        if (!c.beside.empty())
            names.push_back(c.beside);
        for (std::size_t k = 0; k < names.size(); ++k) {
            Write(Path(names[k]), Pattern(1500 + 100 * k));
            RecordingFeedback splitting;
            ASSERT_TRUE(SplitFile(Path(names[k]), 1, splitting,
                                  SplitOptions{.codePage = ChosenCodePage(c.splitIn)}));
            ASSERT_EQ(::unlink(Path(names[k]).c_str()), 0);
        }
        if (c.sameLine) {
            ASSERT_EQ(Read(MainFileName(Path(c.name))).substr(0, 60),
                      Read(MainFileName(Path(c.beside))).substr(0, 60))
                << "the same name line";
        }
        for (std::size_t k = 0; k < names.size(); ++k) {
            SCOPED_TRACE(names[k]);
            EXPECT_EQ(ReadMainFile(MainFileName(Path(names[k])))->recreatedPath, Path(names[k]));
            RecordingFeedback joining;
            ASSERT_TRUE(JoinFile(MainFileName(Path(names[k])), joining)) << joining.Message();
            EXPECT_EQ(Read(Path(names[k])), Pattern(1500 + 100 * k));
            ASSERT_EQ(::unlink(Path(names[k]).c_str()), 0);
        }
    }
}

// Names that came through a file system that stores them decomposed (NFD,
// as a Mac's does), or composed where the line is decomposed: where no
// segment stands under any reading, the other form is tried.
TEST_F(WindowsSet, ANameInTheOtherNormalisationIsFound) {
    const std::string composed = "Relev\xC3\xA9.doc";
    const std::string decomposed = "Releve\xCC\x81.doc";
    const struct {
        const char* what;
        std::string nameLine;
        std::string filesName; // of the segments, and of the main file where it has its own
        bool ownMainFileName;
    } cases[] = {
        {"composed line, decomposed files", composed, decomposed, false},
        {"composed line, decomposed files, the main file's name decides", composed, decomposed,
         true},
        {"decomposed line, composed files", decomposed, composed, false},
        {"a line in CP1252, decomposed files", "Relev\xE9.doc", decomposed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directory(Folder());
        MakeSet(c.nameLine, c.filesName);
        std::string mainFile = Path("set.fsm");
        if (c.ownMainFileName) {
            mainFile = MainFileName(Path(c.filesName));
            ASSERT_EQ(::rename(Path("set.fsm").c_str(), mainFile.c_str()), 0);
            ASSERT_EQ(::unlink(Path(c.filesName + ".1.fss").c_str()), 0);
        }
        EXPECT_EQ(ReadMainFile(mainFile)->recreatedPath, Path(c.filesName));
        if (c.ownMainFileName)
            continue;
        RecordingFeedback feedback;
        ASSERT_TRUE(JoinFile(mainFile, feedback)) << feedback.Message();
        EXPECT_EQ(Read(Path(c.filesName)), m_bytes);
    }
}

TEST_F(WindowsSet, ASplitOfANameTheCodePageHoldsJoinsBack) {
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
