#include "format/ChecksumListAtName.h"

#include "files/File.h"
#include "files/Retry.h"
#include "files/System.h"
#include "format/ChecksumListReader.h"

#include <partwright/ChecksumListName.h>
#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Paths.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace partwright {

bool NoListCanBeThere(int errorNumber) {
    // A name too long for its folder is one that no list can have.
    return errorNumber == ENOENT || errorNumber == ENOTDIR || errorNumber == ENAMETOOLONG;
}

ListAtName LookAtList(const Place& list, std::string_view setName, std::string& problem) {
    struct stat status;
    if (RetryOnInterrupt([&] {
            return sys::System().statAt(list.Folder(), list.Name().c_str(), &status,
                                        AT_SYMLINK_NOFOLLOW);
        }) != 0) {
        if (NoListCanBeThere(errno))
            return ListAtName::None;
        problem = "it cannot be read (" + SystemReason(errno) + ")";
        return ListAtName::Foreign;
    }
    if (!S_ISREG(status.st_mode)) {
        problem = S_ISLNK(status.st_mode) ? "it is a symbolic link" : "it is not a regular file";
        return ListAtName::Foreign;
    }
    const OpenedFile opened = OpenForReading(list.Folder(), list.Name(), Sharing::Unlocked);
    if (!opened) {
        problem = "it cannot be read (" + opened.cause.Text() + ")";
        return ListAtName::Foreign;
    }
    const ListReading reading = ReadChecksumList(opened.file.Fd(), setName, std::nullopt);
    // A list with lines of someone's own, or without the main file's line,
    // is not one that a split writes: never removed, whatever else it holds.
    if (!reading.problem.empty())
        problem = reading.problem;
    else if (!reading.namesTheSet)
        problem = texts::kNamesNoFileOfTheSet;
    else if (reading.firstPassedOver > 0)
        problem = "line " + std::to_string(reading.firstPassedOver) + " names no file of the set";
    else if (!reading.mainFile)
        problem = "it has no line for the main file";
    return problem.empty() ? ListAtName::Ours : ListAtName::Foreign;
}

ListAtName LookAtList(const std::string& basePath, std::string& problem) {
    return LookAtList(Place(ChecksumListName(basePath)), FileNamePart(basePath, kWriterDelimiters),
                      problem);
}

void RemoveOldChecksumList(const std::string& basePath) {
    const Place list(ChecksumListName(basePath));
    std::string problem;
    if (LookAtList(list, FileNamePart(basePath, kWriterDelimiters), problem) != ListAtName::Ours)
        return;
    if (sys::System().unlink(list.Folder(), list.Name().c_str()) != 0 && errno != ENOENT)
        throw EFCreateError(list.Path(), Cause::System(errno));
}

} // namespace partwright
