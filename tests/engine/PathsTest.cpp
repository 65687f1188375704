/*
 * Tests the path helpers and the failure texts that are built on them. Paths are first cut into
 * folder and file name, then made absolute by working on the text. The failure tests show where
 * the results meet: a file failure holds the full path and a Cause, and its message joins the two.
 * Stream failures keep a fixed message and carry their cause beside it.
 */
#include "Fixtures.h"

#include <partwright/Failure.h>
#include <partwright/Paths.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace partwright {
namespace {

// The delimiters are part of the case because writer and reader cut differently: for the writer a
// backslash or colon is an ordinary character of a name, while the reader cuts at those as well as
// at a slash.
struct CutCase {
    std::string path;
    std::string_view delimiters;
    std::string fileName;
    std::string folder;
};

TEST(PathCutting, FileNameAndFolderParts) {
    // The cut falls after the last delimiter, which stays with the folder, so folder and file name
    // joined again give the path. Without a delimiter the folder is empty; with one at the end the
    // file name is.
    const CutCase cases[] = {
        {"/data/report.doc", kWriterDelimiters, "report.doc", "/data/"},
        {"report.doc", kWriterDelimiters, "report.doc", ""},
        {"/data/", kWriterDelimiters, "", "/data/"},
        {"", kWriterDelimiters, "", ""},
        {" a b /c d ", kWriterDelimiters, "c d ", " a b /"},
        {"C:\\Data\\report.doc", kWriterDelimiters, "C:\\Data\\report.doc", ""},
        {"..\\report.doc", kReaderDelimiters, "report.doc", "..\\"},
        {"C:report.doc", kReaderDelimiters, "report.doc", "C:"},
        {"sub\\report.doc", kReaderDelimiters, "report.doc", "sub\\"},
        {"sub/report.doc", kReaderDelimiters, "report.doc", "sub/"},
        {"C:/Data/report.doc", kReaderDelimiters, "report.doc", "C:/Data/"},
        {"sub\\", kReaderDelimiters, "", "sub\\"},
        {"caf\xc3\xa9/\xc3\xa9t\xc3\xa9", kReaderDelimiters, "\xc3\xa9t\xc3\xa9", "caf\xc3\xa9/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileNamePart(c.path, c.delimiters), c.fileName) << c.path;
        EXPECT_EQ(FolderPart(c.path, c.delimiters), c.folder) << c.path;
    }
}

// Dots and doubled slashes are resolved in the text alone, so none of these files need to exist.
// Going up from the root stays at the root, and a closing slash and blanks in names are kept.
TEST(PathCutting, FullPathIsAbsoluteAndLexical) {
    const std::string cwd = std::filesystem::current_path().string();
    const std::pair<std::string, std::string> cases[] = {
        {"/data/report.doc", "/data/report.doc"},
        {"/data/./sub/../report.doc", "/data/report.doc"},
        {"//data//report.doc", "/data/report.doc"},
        {"/../..", "/"},
        {"/data/ report.doc ", "/data/ report.doc "},
        {"/data/sub/", "/data/sub/"},
        {"report.doc", cwd + "/report.doc"},
        {"./sub/../report.doc", cwd + "/report.doc"},
    };
    for (const auto& [path, full] : cases)
        EXPECT_EQ(FullPath(path), full) << path;
}

TEST(FailureTexts, NameTheFullPathAndTheSystemReason) {
    const std::string cwd = std::filesystem::current_path().string();
    // Message gives a C string, so the contents have to be compared with STREQ; EXPECT_EQ would
    // compare pointers.
    EXPECT_STREQ(
        EFOpenError("missing.fsm", ENOENT).Message(),
        ("Cannot open file \"" + cwd + "/missing.fsm\". No such file or directory").c_str());
    EXPECT_STREQ(EFCreateError("/ro/a.1.fss", EACCES).Message(),
                 "Cannot create file \"/ro/a.1.fss\". Permission denied");
    EXPECT_STREQ(EFOpenError("/a", Cause::NotRegular()).Message(),
                 "Cannot open file \"/a\". Not a regular file");
    EXPECT_STREQ(EWriteError().Message(), "Stream write error");
    EXPECT_STREQ(EReadError().Message(), "Stream read error");
    EXPECT_STREQ(EOutOfMemory().Message(), "Out of memory");
}

// Trimming works from the end and takes blanks, control characters and full stops in any mixture,
// so "Disk full...\t \x7f" loses six characters. The stop inside "v1.2 broken" is kept, and a text
// of nothing else becomes empty.
TEST(FailureTexts, SystemReasonLosesTrailingBlanksControlsAndFullStops) {
    const std::pair<std::string, std::string> cases[] = {
        {"Access denied.", "Access denied"},
        {"Access denied. \r\n", "Access denied"},
        {"Disk full...\t \x7f", "Disk full"},
        {"v1.2 broken", "v1.2 broken"},
        {" . ", ""},
        {"", ""},
    };
    for (const auto& [text, reason] : cases)
        EXPECT_EQ(TrimmedReason(text), reason) << text;
    EXPECT_EQ(SystemReason(EISDIR), "Is a directory");
}

TEST(FailureTexts, AFileFailureCarriesItsFileAndCause) {
    // The path is made full when stored, so File gives it without the "./" that was passed in.
    const EFCreateError created("/ro/./a.1.fss", EACCES);
    EXPECT_EQ(created.File(), "/ro/a.1.fss");
    EXPECT_TRUE(created.Why() == Cause::System(EACCES));
    const EFOpenError opened("/a", Cause::InUse());
    EXPECT_STREQ(opened.Message(),
                 "Cannot open file \"/a\". The file is in use by another process");
    EXPECT_EQ(opened.Why().Kind(), CauseKind::InUse);
    // The cause does not show in the message, so a caller that wants to tell a full disk from
    // other write errors has to ask Why.
    const EWriteError full(Cause::System(ENOSPC));
    EXPECT_STREQ(full.Message(), "Stream write error");
    EXPECT_TRUE(full.Why().Is(ENOSPC));
    EXPECT_EQ(full.File(), "");
    EXPECT_FALSE(EReadError().Why().IsKnown());
    EXPECT_STREQ(Stopped().Message(), "Stopped");
}

TEST(FailureTexts, EachCauseHasOneText) {
    const std::pair<Cause, std::string> cases[] = {
        {Cause::System(ENOENT), "No such file or directory"},
        {Cause::System(EISDIR), "Is a directory"},
        {Cause::NotRegular(), "Not a regular file"},
        {Cause::InUse(), "The file is in use by another process"},
    };
    for (const auto& [cause, text] : cases)
        EXPECT_EQ(cause.Text(), text);
    EXPECT_TRUE(Cause::System(ENOENT).Is(ENOENT));
    EXPECT_FALSE(Cause::System(ENOENT).Is(EISDIR));
    // A cause that did not come from the system matches no error number, not even 0.
    EXPECT_FALSE(Cause::InUse().Is(0));
}

} // namespace
} // namespace partwright
