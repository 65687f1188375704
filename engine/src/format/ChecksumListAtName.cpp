/*
 * Decides what stands under the name of a set's checksum list, and removes it only when it is the
 * set's own. LookAtList checks in steps: a stat, the file type, opening, then a full read through
 * ReadChecksumList. What speaks against the list is put into problem, and a problem still empty at
 * the end is what makes it Ours, so callers must pass it in empty.
 */
#include "format/ChecksumListAtName.h"

#include "files/OpenedFile.h"
#include "files/System.h"
#include "format/ChecksumListReader.h"

#include <partwright/ChecksumListName.h>
#include <partwright/Failure.h>
#include <partwright/Paths.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace partwright {

bool NoListCanBeThere(int errorNumber) {
    // A name too long for its folder is one that no list can have.
    return errorNumber == ENOENT || errorNumber == ENOTDIR || errorNumber == ENAMETOOLONG;
}

ListAtName LookAtList(const Place& base, std::string& problem) {
    const std::string name = ChecksumListName(base.Name());
    struct stat status;
    // Looks at the name itself: a symbolic link there, even one that leads nowhere, is Foreign and
    // not None.
    if (sys::StatAt(base.Folder(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (NoListCanBeThere(errno))
            return ListAtName::None;
        problem = ChecksumListDamage::Unreadable(Cause::System(errno)).Problem();
        return ListAtName::Foreign;
    }
    if (!S_ISREG(status.st_mode)) {
        problem = S_ISLNK(status.st_mode) ? "it is a symbolic link" : "it is not a regular file";
        return ListAtName::Foreign;
    }
    const auto opened = OpenForReading(base.Folder(), name, Sharing::Unlocked);
    if (!opened) {
        problem = ChecksumListDamage::Unreadable(opened.error()).Problem();
        return ListAtName::Foreign;
    }
    // No count is known here, so any number of segments will do as long as their lines are in
    // order.
    const ListReading reading = ReadChecksumList(
        opened->file.Fd(), FileNamePart(base.Path(), kWriterDelimiters), std::nullopt);
    // A list with lines of someone's own, or without the main file's line,
    // is not one that a split writes: never removed, whatever else it holds.
    if (reading.damage)
        problem = reading.damage->Problem();
    else if (!reading.namesTheSet)
        problem = texts::kNamesNoFileOfTheSet;
    else if (reading.firstPassedOver > 0)
        problem = "line " + std::to_string(reading.firstPassedOver) + " names no file of the set";
    else if (!reading.mainFile)
        problem = "it has no line for the main file";
    return problem.empty() ? ListAtName::Ours : ListAtName::Foreign;
}

void RemoveOldChecksumList(const Place& base) {
    std::string problem;
    if (LookAtList(base, problem) != ListAtName::Ours)
        return;
    // ENOENT means that the list went away after the look at it, which is as good as removing it.
    if (sys::Unlink(base.Folder(), ChecksumListName(base.Name()).c_str()) != 0 && errno != ENOENT)
        throw EFCreateError(ChecksumListName(base.Path()), Cause::System(errno));
}

} // namespace partwright
