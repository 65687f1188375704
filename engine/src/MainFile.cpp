/*
 * Builds the short text file that describes a set of segments, and reads it back. Writing composes
 * the whole text in memory, puts it in a pending file and renames that into place, with flushes
 * around the rename when durable. Reading opens the file shared with other readers, makes sure it
 * still has a name, then parses it. The open file travels with the parsed contents, so a caller
 * can keep the set held while it works on the segments.
 */
#include "File.h"
#include "HeldMainFile.h"
#include "LineBreaker.h"
#include "OutOfMemory.h"
#include "PendingFile.h"
#include "System.h"

#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Paths.h>
#include <partwright/Text.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace partwright {

namespace {

constexpr const char* kSignature = "File Splitter";
constexpr const char* kVersion = "Version 1.00";
constexpr const char* kWarning = "*Warning* Don't modify!";
constexpr const char* kLineEnd = "\r\n";
constexpr std::size_t kLineCount = 5;
// No real main file has a line this long; a hostile one costs no more.
constexpr std::size_t kLongestLine = 64 * 1024;
constexpr std::size_t kReadPiece = 4096;

} // namespace

// The number is not padded: base "a.zip" and number 12 give "a.zip.12.fss", so sorting by name
// puts segment 10 before segment 2.
std::string SegmentFileName(const std::string& basePath, std::int32_t number) {
    return basePath + "." + std::to_string(number) + ".fss";
}

std::string MainFileName(const std::string& basePath) {
    return basePath + ".fsm";
}

std::string MainFileText(const std::string& basePath, std::int32_t segmentCount) {
    std::string text;
    for (const std::string_view line :
         {std::string_view(kSignature), std::string_view(kVersion), std::string_view(kWarning),
          FileNamePart(basePath, kWriterDelimiters)}) {
        text += line;
        text += kLineEnd;
    }
    text += std::to_string(segmentCount);
    text += kLineEnd;
    return text;
}

// A rename needs write permission on the folder, not on the file it replaces, so a read-only main
// file has to be refused by hand. A symbolic link is not a regular file to lstat and passes.
void RefuseReadOnlyMainFile(const std::string& mainFilePath) {
    struct stat status;
    if (sys::System().lstat(mainFilePath.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return;
    if (sys::System().access(AT_FDCWD, mainFilePath.c_str(), W_OK) != 0 && errno == EACCES)
        throw EFCreateError(mainFilePath, EACCES);
}

void WriteMainFile(const std::string& basePath, std::int32_t segmentCount, bool durable) {
    const std::string path = MainFileName(basePath);
    RefuseReadOnlyMainFile(path);
    const std::string folder(FolderPart(path, kFolderDelimiters));
    const std::string text = MainFileText(basePath, segmentCount);

    int errorNumber = 0;
    PendingFile file = PendingFile::Create(folder, errorNumber);
    if (!file.IsOpen())
        throw EFCreateError(path, errorNumber);
    if (!WriteAll(file.Fd(), text.data(), text.size()))
        throw EWriteError();
    // Flushed before the rename, so that after a power loss the name does not lead to text that
    // never reached the disk.
    if (durable && sys::System().fsync(file.Fd()) != 0)
        throw EWriteError();
    if (const int commitError = file.Commit(std::string(FileNamePart(path, kFolderDelimiters)));
        commitError != 0)
        throw EFCreateError(path, commitError);
    // The rename is a change to the folder, which needs its own flush. A failure here throws
    // although the new main file already has its name.
    if (durable) {
        const File folderFile = OpenFolder(folder);
        if (!folderFile.IsOpen() || sys::System().fsync(folderFile.Fd()) != 0)
            throw EWriteError();
    }
}

std::string SegmentUnreadableReason(const std::string& segmentPath, std::int64_t& size) {
    return LookUpForReading(AT_FDCWD, segmentPath, ::geteuid(), size);
}

namespace {

// A main file that has no name any more was removed by a split after we
// opened it and before we locked it: its segments are being rewritten.
bool Removed(int fd) {
    struct stat status;
    // An open descriptor outlives the name, so the old text would still read well; a link count of
    // 0 gives it away.
    return sys::System().fstat(fd, &status) == 0 && status.st_nlink == 0;
}

std::optional<MainFileContents> Read(int fd, const std::string& mainFilePath) {
    LineBreaker breaker(kLineCount, kLongestLine);
    char piece[kReadPiece];
    for (;;) {
        const ssize_t got = ReadSome(fd, piece, sizeof piece);
        if (got < 0)
            throw EReadError();
        if (got == 0) {
            breaker.Finish();
            break;
        }
        if (!breaker.Feed(std::string_view(piece, static_cast<std::size_t>(got))))
            break;
    }

    const auto& lines = breaker.Lines();
    // Past this check lines[3] and lines[4] exist.
    if (breaker.TooLong() || lines.size() < kLineCount)
        return std::nullopt;
    // The version and warning lines are not compared.
    if (UpperCaseAZ(lines[0]) != "FILE SPLITTER")
        return std::nullopt;
    // The name is cut to its last part, so a stored path such as "C:\x\a.zip" gives "a.zip" beside
    // the main file. "." and ".." have no delimiter to cut at and name folders, hence the separate
    // test.
    const std::string_view name = FileNamePart(Trim(lines[3]), kReaderDelimiters);
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    const auto count = ParseInteger(lines[4]);
    if (!count)
        return std::nullopt;

    MainFileContents contents;
    contents.recreatedPath = std::string(FolderPart(mainFilePath, kFolderDelimiters));
    contents.recreatedPath += name;
    contents.segmentCount = *count;
    return contents;
}

} // namespace

HeldMainFile ReadAndHoldMainFile(const std::string& mainFilePath) {
    OpenedFile opened = OpenForReading(mainFilePath, Sharing::Readers);
    if (!opened)
        throw EFOpenError(mainFilePath, opened.reason);
    // Tested after the lock is taken: tested earlier, a split could still remove the file in
    // between.
    if (Removed(opened.file.Fd()))
        throw EFOpenError(mainFilePath, ENOENT);
    HeldMainFile held;
    held.contents = Read(opened.file.Fd(), mainFilePath);
    held.file = std::move(opened.file);
    return held;
}

// The held file goes with the temporary, so the set may change as soon as this returns.
std::optional<MainFileContents> ReadMainFile(const std::string& mainFilePath) {
    return ReportingOutOfMemory([&] { return ReadAndHoldMainFile(mainFilePath).contents; });
}

} // namespace partwright
