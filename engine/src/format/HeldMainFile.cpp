#include "format/HeldMainFile.h"

#include "files/LookUp.h"
#include "files/OpenedFile.h"
#include "files/ReadSome.h"
#include "files/System.h"
#include "format/LineBreaker.h"
#include "format/NameReadings.h"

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
    return sys::Fstat(fd, &status) == 0 && status.st_nlink == 0;
}

std::optional<MainFileContents> Read(int fd, const Place& mainFile, const std::string& codePage,
                                     bool& hasSignature) {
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
    hasSignature = !lines.empty() && UpperCaseAZ(lines[0]) == UpperCaseAZ(kMainFileSignature);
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
    contents.recreatedPath = std::string(FolderPart(mainFile.Path(), kFolderDelimiters));
    contents.recreatedPath += NameAsFound(mainFile, std::string(name), codePage);
    contents.segmentCount = *count;
    return contents;
}

} // namespace

HeldMainFile ReadAndHoldMainFile(const Place& mainFile, Sharing sharing,
                                 const std::string& codePage) {
    const std::string& mainFilePath = mainFile.Path();
    // Another user's link is not followed here either: the main file's name
    // line decides which segments a join reads and which file it replaces.
    auto found =
        OpenForReading(mainFile.Folder(), mainFile.Name(), Sharing::Unlocked, Links::Trusted);
    if (!found)
        throw EFOpenError(mainFilePath, found.error());
    OpenedFile& opened = *found;
    HeldMainFile held;
    if (const auto locked = LockFile(opened.file.Fd(), sharing); !locked) {
        if (locked.error().Kind() != CauseKind::InUse)
            throw EFOpenError(mainFilePath, locked.error());
        held.lockedElsewhere = true;
    }
    if (Removed(opened.file.Fd()))
        throw EFOpenError(mainFilePath, ENOENT);
    held.contents = Read(opened.file.Fd(), mainFile, codePage, held.hasSignature);
    held.identity = opened.identity;
    held.file = std::move(opened.file);
    return held;
}

Place SetOf(const Place& mainFile, const HeldMainFile& held) {
    return Place(mainFile, FileNamePart(held.contents->recreatedPath, kFolderDelimiters));
}

void RefuseReadOnlyMainFile(int folder, const std::string& name, const std::string& path) {
    if (const auto writable = MayWriteOver(folder, name); !writable)
        throw EFCreateError(path, writable.error());
}

} // namespace partwright
