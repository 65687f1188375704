#include "split/OldSet.h"

#include "files/File.h"
#include "files/OpenedFile.h"
#include "files/System.h"
#include "format/ChecksumListAtName.h"
#include "format/HeldMainFile.h"
#include "recovery/RecoveryWriter.h"
#include "split/SplitRefusals.h"

#include <partwright/ChecksumListName.h>
#include <partwright/Failure.h>
#include <partwright/MainFile.h>

#include <unistd.h>

#include <cerrno>

namespace partwright {

namespace {

// An earlier set of this base path stops being whole once its first segment
// is replaced, so its main file goes first. Gives what it was, for the new
// main file to take its owner and mode.
std::optional<struct stat> RemoveOldMainFile(const Place& base, const FolderRules& rules) {
    const std::string path = MainFileName(base.Path());
    const std::string name = MainFileName(base.Name());
    RefuseProtected(base, name, path, rules);
    // A join holds its main file locked alone until it is done: the set
    // must not change under it. Held alone until it has no name.
    const auto held = OpenForReading(base.Folder(), name, Sharing::None);
    if (!held && held.error().Kind() == CauseKind::InUse)
        throw EFCreateError(path, held.error());
    RefuseReadOnlyMainFile(base.Folder(), name, path);
    std::optional<struct stat> old;
    if (struct stat status; held && sys::Fstat(held->file.Fd(), &status) == 0)
        old = status;
    if (sys::Unlink(base.Folder(), name.c_str()) == 0)
        return old;
    // Nothing to remove, or nothing removable that the new set would not
    // fail on anyway (a folder of that name, a read-only file system, a name
    // too long: creating segment 1 or the main file reports it).
    if (errno == ENOENT || errno == EISDIR || errno == EROFS || errno == ENOTDIR ||
        errno == ENAMETOOLONG)
        return std::nullopt;
    throw EFCreateError(path, errno);
}

} // namespace

std::optional<struct stat> RemoveOldSet(const Place& base, const FolderRules& rules) {
    std::optional<struct stat> old = RemoveOldMainFile(base, rules);
    RemoveOldChecksumList(base);
    RemoveOldRecoveryFiles(base, rules);
    return old;
}

} // namespace partwright
