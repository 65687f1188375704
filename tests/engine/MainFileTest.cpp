/*
 * Tests the text format of a main file (.fsm): how its name and five lines are built, how a reader
 * breaks and parses them again, and how the file is written to disk. The pure text functions are
 * checked first, then LineBreaker alone. The reading tests then put crafted text into a temporary
 * folder and pass it to ReadMainFile, which yields a path and a count or an empty result for
 * corruption. Failures to open or create the file are a separate outcome: they are thrown, with
 * the path in the message.
 */
#include "Fixtures.h"
#include "format/LineBreaker.h"

#include <partwright/Failure.h>
#include <partwright/MainFile.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace partwright {
namespace {

using testing::ExpectFailure;
using testing::HeldLock;
using testing::TempFolderTest;

using namespace std::string_literals;

// The end is appended after the last line too, so the default form matches what MainFileText
// produces. Other ends can be passed in to build the same text with a lone LF or CR.
std::string Lines(std::initializer_list<std::string> lines, const std::string& end = "\r\n") {
    std::string text;
    for (const auto& line : lines)
        text += line + end;
    return text;
}

// The base path is taken byte for byte: blanks at either end survive, and an existing extension
// stays in front of the added one. 2147483647 is the largest 32-bit signed number, so the segment
// number is neither padded nor cut.
TEST(MainFileNames, AppendToTheBasePathUnchanged) {
    EXPECT_EQ(SegmentFileName("/data/report.doc", 1), "/data/report.doc.1.fss");
    EXPECT_EQ(SegmentFileName("report.doc ", 120), "report.doc .120.fss");
    EXPECT_EQ(SegmentFileName(" a", 2147483647), " a.2147483647.fss");
    EXPECT_EQ(MainFileName("/data/report.doc "), "/data/report.doc .fsm");
}

TEST(MainFileText, FiveLinesEndingInCrLf) {
    const std::string text = MainFileText("/data/report.doc", 3);
    EXPECT_EQ(text,
              "File Splitter\r\nVersion 1.00\r\n*Warning* Don't modify!\r\nreport.doc\r\n3\r\n");
    // With their CrLf ends the lines take 15 + 14 + 25 + 12 + 3 = 69 bytes. The first three are
    // fixed and fill 54, which is why substr(54) below starts at the name.
    EXPECT_EQ(text.size(), 69u);
    EXPECT_EQ(MainFileText("empty", 0),
              Lines({"File Splitter", "Version 1.00", "*Warning* Don't modify!", "empty", "0"}));
    // A name without a slash is the whole base path.
    EXPECT_EQ(MainFileText("C:\\Data\\r.doc", 1).substr(54), "C:\\Data\\r.doc\r\n1\r\n");
}

// The expected lines must come out the same whether the text is fed whole or in pieces.
struct BreakCase {
    std::string text;
    std::vector<std::string> lines;
};

TEST(MainFileRead, LineBreaking) {
    // CR, LF and CR LF each end one line, but LF CR is two ends, so "a\n\rb" has an empty line in
    // the middle. A final end opens no further line. The s suffix keeps the bytes after an
    // embedded NUL in the string; without it the literal would stop there and the NUL cases would
    // test nothing.
    const BreakCase cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\n\rb\n\r", {"a", "", "b", ""}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\r\n\r\n", {"", ""}},
        {"a\r\n\nb", {"a", "", "b"}},
        {"a\0b\r\nc"s, {"a"}},
        {"a\r\n\0b\r\nc"s, {"a"}},
        {"1\n2\n3\n4\n5\n6\n7", {"1", "2", "3", "4", "5"}},
    };
    for (const auto& c : cases) {
        // The arguments are the most lines to keep and the longest line allowed. The last case has
        // seven lines, of which the first five are kept.
        LineBreaker whole(5, 100);
        whole.Feed(c.text);
        // Finish delivers a last line that has no end, such as the "a" of the second case. After a
        // text that closes with an end it must add nothing.
        whole.Finish();
        EXPECT_EQ(whole.Lines(), c.lines) << "text: " << ::testing::PrintToString(c.text);

        // A line end split between two reads is still one line end.
        LineBreaker byteByByte(5, 100);
        for (const char byte : c.text)
            byteByByte.Feed(std::string_view(&byte, 1));
        byteByByte.Finish();
        EXPECT_EQ(byteByByte.Lines(), c.lines)
            << "fed byte by byte: " << ::testing::PrintToString(c.text);
    }
}

class MainFileReadTest : public TempFolderTest {
protected:
    // The recreated file's name and the count, or nullopt when corrupted.
    std::optional<std::pair<std::string, std::int32_t>> ReadText(const std::string& text) {
        // The same file is overwritten on each call, so one test can try many texts in a row.
        Write(Path("set.fsm"), text);
        const auto contents = ReadMainFile(Path("set.fsm"));
        if (!contents)
            return std::nullopt;
        // The folder is checked here and then cut off, so the tests can compare bare names
        // although the temporary folder differs from run to run.
        EXPECT_EQ(contents->recreatedPath.substr(0, Folder().size() + 1), Folder() + "/");
        return std::pair(contents->recreatedPath.substr(Folder().size() + 1),
                         contents->segmentCount);
    }
    std::optional<std::pair<std::string, std::int32_t>>
    ReadLines(const std::string& signature, const std::string& name, const std::string& count) {
        return ReadText(Lines({signature, "Version 1.00", "*Warning* Don't modify!", name, count}));
    }
};

using Result = std::optional<std::pair<std::string, std::int32_t>>;

TEST_F(MainFileReadTest, SignatureLine) {
    // Letter case is ignored, but blanks and a leading byte order mark are not forgiven. The
    // literal with the mark is split because F is a hex digit: written in one piece, the F of
    // "File" would be read as part of the \xBF escape.
    const std::pair<std::string, bool> cases[] = {
        {"File Splitter", true},
        {"file splitter", true},
        {"FILE SPLITTER", true},
        {" File Splitter", false},
        {"File Splitter ", false},
        {"\xEF\xBB\xBF"
         "File Splitter",
         false},
        {"File  Splitter", false},
        {"", false},
    };
    for (const auto& [signature, accepted] : cases)
        EXPECT_EQ(ReadLines(signature, "report.doc", "3").has_value(), accepted) << signature;
}

TEST_F(MainFileReadTest, NameLine) {
    // Blanks and tabs around the name are trimmed and everything up to the last slash, backslash
    // or colon is dropped, so a stored path cannot lead out of the folder. What is left must be a
    // real name: "sub/.." leaves "..", and "sub\\" leaves nothing, so both count as corrupted.
    const std::pair<std::string, Result> cases[] = {
        {"report.doc", Result({"report.doc", 3})},
        {"  report.doc\t", Result({"report.doc", 3})},
        {"..\\report.doc", Result({"report.doc", 3})},
        {"C:report.doc", Result({"report.doc", 3})},
        {"sub\\report.doc", Result({"report.doc", 3})},
        {"sub/report.doc", Result({"report.doc", 3})},
        {"/Data/report.doc", Result({"report.doc", 3})},
        {"r\xc3\xa9sum\xc3\xa9 final.txt", Result({"r\xc3\xa9sum\xc3\xa9 final.txt", 3})},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"sub\\", std::nullopt},
        {"sub/..", std::nullopt},
        {"", std::nullopt},
        {" \t ", std::nullopt},
    };
    for (const auto& [name, result] : cases)
        EXPECT_EQ(ReadLines("File Splitter", name, "3"), result) << name;
}

TEST_F(MainFileReadTest, CountLineSyntax) {
    // Leading blanks, a plus sign, zeros and the hex prefixes $, x and 0x are accepted, while a
    // leading tab or anything after the digits is not. Reading checks syntax and not sense, so -1
    // and 0 are returned as they stand. Hex digits fill all 32 bits, so $FFFFFFFF becomes -1, but
    // decimal 2147483648 is one above the largest value and is corrupted.
    const std::pair<std::string, std::optional<std::int32_t>> cases[] = {
        {"3", 3},
        {"+3", 3},
        {"03", 3},
        {"$3", 3},
        {"x3", 3},
        {"0x3", 3},
        {"  3", 3},
        {"-1", -1},
        {"0", 0},
        {"$FFFFFFFF", -1},
        {"3 ", std::nullopt},
        {"\t3", std::nullopt},
        {"3.0", std::nullopt},
        {"three", std::nullopt},
        {"", std::nullopt},
        {"2147483648", std::nullopt},
    };
    for (const auto& [count, expected] : cases) {
        const Result result = ReadLines("File Splitter", "report.doc", count);
        EXPECT_EQ(result ? std::optional(result->second) : std::nullopt, expected) << count;
    }
}

TEST_F(MainFileReadTest, LineEndsAndWhatFollowsTheFifthLine) {
    const Result good({"report.doc", 3});
    const auto five = [](const std::string& end) {
        return Lines(
            {"File Splitter", "Version 1.00", "*Warning* Don't modify!", "report.doc", "3"}, end);
    };
    EXPECT_EQ(ReadText(five("\r\n")), good);
    EXPECT_EQ(ReadText(five("\n")), good);
    EXPECT_EQ(ReadText(five("\r")), good);
    // The empty lines count towards the five, so the name is looked for in line four, which is
    // empty.
    EXPECT_EQ(ReadText(five("\n\r")), std::nullopt) << "an empty line after each";
    // Cutting at 67 of the 69 bytes removes just the final CR LF.
    EXPECT_EQ(ReadText(five("\r\n").substr(0, 67)), good) << "the last line without an end";
    EXPECT_EQ(ReadText(five("\r\n") + "more\r\n" + std::string(100000, 'x')), good);
    EXPECT_EQ(ReadText(five("\r\n") + "\0junk"s), good);
    // Byte 40 lies inside the warning line, so the text ends in its third line and the complete
    // set of lines after the NUL is not seen.
    EXPECT_EQ(ReadText(five("\r\n").substr(0, 40) + "\0"s + five("\r\n")), std::nullopt)
        << "a NUL byte ends the text";
    EXPECT_EQ(
        ReadText(Lines({"File Splitter", "Version 1.00", "*Warning* Don't modify!", "report.doc"})),
        std::nullopt);
    EXPECT_EQ(ReadText(""), std::nullopt);
}

TEST_F(MainFileReadTest, ALineLongerThan64KiBIsCorruption) {
    // The limit is inclusive: a line of 65536 bytes is read and one of 65537 is not. Such a name
    // is far longer than a file system allows, yet it is returned, because reading the main file
    // does not touch the recreated file.
    const std::string longest(64 * 1024, 'n');
    EXPECT_EQ(ReadLines("File Splitter", longest, "3"), Result({longest, 3}));
    EXPECT_EQ(ReadLines("File Splitter", longest + "n", "3"), std::nullopt);
    EXPECT_EQ(ReadLines("File Splitter", "report.doc", "3" + std::string(64 * 1024, ' ')),
              std::nullopt);
}

// The folder stored with the set plays no part, so a set can be moved and still be joined where it
// lies now.
TEST_F(MainFileReadTest, RecreatedFileLiesInTheMainFilesFolder) {
    Write(Path("moved.fsm"), MainFileText("/elsewhere/report.doc", 2));
    const auto contents = ReadMainFile(Path("moved.fsm"));
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->recreatedPath, Path("report.doc"));
    EXPECT_EQ(contents->segmentCount, 2);

    // The current folder belongs to the whole process, so it is put back before the ASSERT, which
    // would leave the test on failure. A main file named without a folder gives a recreated path
    // without one.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(Folder());
    const auto relative = ReadMainFile("moved.fsm");
    std::filesystem::current_path(previous);
    ASSERT_TRUE(relative);
    EXPECT_EQ(relative->recreatedPath, "report.doc");
}

TEST_F(MainFileReadTest, UnopenableMainFilesFailNamingThem) {
    ASSERT_EQ(::mkdir(Path("folder.fsm").c_str(), 0777), 0);
    // No process has this FIFO open for writing, so a plain blocking open for reading would hang
    // the test instead of failing it.
    ASSERT_EQ(::mkfifo(Path("fifo.fsm").c_str(), 0666), 0);
    testing::MakeSocket(Path("socket.fsm"));
    Write(Path("locked.fsm"), MainFileText("locked", 1));
    // Must stay in scope until the loop is done, since the last case depends on the exclusive lock
    // being held.
    HeldLock writer(Path("locked.fsm"), LOCK_EX);
    const std::pair<std::string, std::string> cases[] = {
        {"missing.fsm", "No such file or directory"},
        {"folder.fsm", "Is a directory"},
        {"fifo.fsm", "Not a regular file"},
        {"socket.fsm", "Not a regular file"},
        {"/dev/null", "Not a regular file"},
        {"locked.fsm", "The file is in use by another process"},
    };
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name);
        // "/dev/null" is used as it stands; the other names are placed in the temporary folder.
        const std::string path = name.starts_with('/') ? name : Path(name);
        ExpectFailure<EFOpenError>([&] { ReadMainFile(path); },
                                   "Cannot open file \"" + path + "\". " + reason);
    }
}

TEST_F(MainFileReadTest, OtherReadersMayHoldTheMainFile) {
    Write(Path("shared.fsm"), MainFileText("shared", 1));
    HeldLock reader(Path("shared.fsm"), LOCK_SH);
    EXPECT_TRUE(ReadMainFile(Path("shared.fsm")));
}

class MainFileWriteTest : public TempFolderTest {};

TEST_F(MainFileWriteTest, ReplacesAnOldMainFileAndLeavesNothingElse) {
    // The old content is longer than the new text of 69 bytes, so writing over it without
    // truncating would leave a tail of x.
    Write(Path("report.doc.fsm"), std::string(500, 'x'));
    ASSERT_EQ(::symlink("report.doc.fsm", Path("link.fsm").c_str()), 0);
    WriteMainFile(Path("report.doc"), 3);
    // The order matters: the link points at the file written just before. Had this call followed
    // it, report.doc.fsm would now hold the text for "link" and the first comparison below would
    // fail.
    WriteMainFile(Path("link"), 1);
    EXPECT_EQ(Read(Path("report.doc.fsm")), MainFileText("report.doc", 3));
    EXPECT_EQ(Read(Path("link.fsm")), MainFileText("link", 1));
    EXPECT_EQ(std::filesystem::is_symlink(Path("link.fsm")), false) << "the link is replaced";
    EXPECT_EQ(Names(), (std::vector<std::string>{"link.fsm", "report.doc.fsm"}));
}

TEST_F(MainFileWriteTest, AMainFileThatCannotBeCreatedFailsNamingIt) {
    ASSERT_EQ(::mkdir(Path("taken.fsm").c_str(), 0777), 0);
    const std::pair<std::string, std::string> cases[] = {
        {"no/such/folder",
         "Cannot create file \"" + Path("no/such/folder.fsm") + "\". No such file or directory"},
        {"taken", "Cannot create file \"" + Path("taken.fsm") + "\". Is a directory"},
    };
    for (const auto& [base, text] : cases) {
        SCOPED_TRACE(base);
        const std::string path = Path(base);
        ExpectFailure<EFCreateError>([&] { WriteMainFile(path, 1); }, text);
    }
    // A failed write must not leave a temporary file behind either.
    EXPECT_EQ(Names(), std::vector<std::string>{"taken.fsm"});
}

TEST_F(MainFileWriteTest, NamesAndPathsAtTheSystemsLimitsWork) {
    // The temporary file must not need a longer name or path than the main
    // file itself.
    const std::string longestName(NAME_MAX - 4, 'n');
    WriteMainFile(Path(longestName), 1);
    EXPECT_EQ(Read(MainFileName(Path(longestName))), MainFileText(longestName, 1));

    // A short name at the end of the longest path there is.
    const std::size_t folderLength = PATH_MAX - 1 - std::string("/b.fsm").size();
    std::string folder = Folder();
    while (folder.size() < folderLength) {
        // Each round adds a slash and at most 200 letters, which stays below NAME_MAX; the last
        // round takes just what is missing.
        const std::size_t name = std::min<std::size_t>(200, folderLength - folder.size() - 1);
        ASSERT_EQ(::mkdir((folder += "/" + std::string(name, 'd')).c_str(), 0777), 0);
    }
    const std::string base = folder + "/b";
    ASSERT_EQ(MainFileName(base).size(), PATH_MAX - 1u);
    WriteMainFile(base, 2);
    EXPECT_EQ(Read(MainFileName(base)), MainFileText(base, 2));
}

} // namespace
} // namespace partwright
