#include "format/HeldMainFile.h"

#include "format/LineBreaker.h"
#include "format/NameReadings.h"
#include "files/System.h"

#include <partwright/Failure.h>
#include <partwright/Paths.h>
#include <partwright/TextRules.h>

#include <sys/stat.h>

#include <cerrno>
#include <utility>

namespace partwright {

namespace {

constexpr std::size_t kLineCount = 5;
// No real main file has a line this long; a hostile one costs no more.
constexpr std::size_t kLongestLine = 64 * 1024;
constexpr std::size_t kReadPiece = 4096;

// A main file that has no name any more was removed by a split after we
// opened it and before we locked it: its segments are being rewritten.
bool Removed(int fd) {
    struct stat status;
    return sys::System().fstat(fd, &status) == 0 && status.st_nlink == 0;
}

std::optional<MainFileContents> Read(int fd, const std::string& mainFilePath, bool& hasSignature) {
    LineBreaker breaker(kLineCount, kLongestLine);
    char piece[kReadPiece];
    for (;;) {
        const ssize_t got = ReadSome(fd, piece, sizeof piece);
        if (got < 0)
            throw EReadError(Cause::System(errno));
        if (got == 0) {
            breaker.Finish();
            break;
        }
        if (!breaker.Feed(std::string_view(piece, static_cast<std::size_t>(got))))
            break;
    }

    const auto& lines = breaker.Lines();
    hasSignature = !lines.empty() && UpperCaseAZ(lines[0]) == "FILE SPLITTER";
    if (breaker.TooLong() || lines.size() < kLineCount)
        return std::nullopt;
    if (!hasSignature)
        return std::nullopt;
    const std::string_view name = FileNamePart(Trim(lines[3]), kReaderDelimiters);
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    const auto count = ParseInteger(lines[4]);
    if (!count)
        return std::nullopt;

    MainFileContents contents;
    contents.recreatedPath = std::string(FolderPart(mainFilePath, kFolderDelimiters));
    contents.recreatedPath += NameAsFound(contents.recreatedPath, std::string(name),
                                          FileNamePart(mainFilePath, kFolderDelimiters));
    contents.segmentCount = *count;
    return contents;
}

} // namespace

HeldMainFile ReadAndHoldMainFile(const std::string& mainFilePath, Sharing sharing) {
    // Another user's link is not followed here either: the main file's name
    // line decides which segments a join reads and which file it replaces.
    OpenedFile opened = OpenForReading(mainFilePath, Sharing::Unlocked, Links::Trusted);
    if (!opened)
        throw EFOpenError(mainFilePath, opened.cause);
    HeldMainFile held;
    if (const Cause cause = LockFile(opened.file.Fd(), sharing); cause.IsKnown()) {
        if (cause.Kind() != CauseKind::InUse)
            throw EFOpenError(mainFilePath, cause);
        held.lockedElsewhere = true;
    }
    if (Removed(opened.file.Fd()))
        throw EFOpenError(mainFilePath, ENOENT);
    held.contents = Read(opened.file.Fd(), mainFilePath, held.hasSignature);
    held.identity = opened.identity;
    held.file = std::move(opened.file);
    return held;
}

void RefuseReadOnlyMainFile(int folder, const std::string& name, const std::string& path) {
    if (const Cause cause = WhyReadOnly(folder, name); cause.IsKnown())
        throw EFCreateError(path, cause);
}

} // namespace partwright
