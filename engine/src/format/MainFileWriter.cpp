/*
 * Puts a set's main file in place in one step: the whole text goes to a pending file, which takes
 * the final name only once it is written. A failure before the commit throws.
 */
#include "format/MainFileWriter.h"

#include "files/PendingFile.h"
#include "files/System.h"
#include "format/HeldMainFile.h"

#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/WriteAll.h>

#include <cerrno>

namespace partwright {

void WriteMainFile(const Place& base, std::int32_t segmentCount, bool durable,
                   const struct stat* old, const std::string& codePage) {
    const std::string path = MainFileName(base.Path());
    const std::string name = MainFileName(base.Name());
    RefuseReadOnlyMainFile(base.Folder(), name, path);
    const std::string text = MainFileText(base.Path(), segmentCount, codePage);

    PendingFile file = PendingFile::Create(base, name);
    if (!file.IsOpen())
        throw EFCreateError(path, file.Why());
    if (old != nullptr) {
        // Giving a file to another owner usually needs privilege, so on failure the group alone is
        // tried, with -1 leaving the owner unchanged. Failure of that too is accepted.
        if (sys::Fchown(file.Fd(), old->st_uid, old->st_gid) != 0)
            static_cast<void>(sys::Fchown(file.Fd(), static_cast<uid_t>(-1), old->st_gid));
        // The mask keeps only the permission bits: 04755 becomes 0755.
        if (sys::Fchmod(file.Fd(), old->st_mode & 0777) != 0)
            throw EFCreateError(path, errno);
    }
    if (!WriteAll(file.Fd(), text.data(), text.size()))
        throw EWriteError(Cause::System(errno));
    file.Commit(path, durable);
}

void WriteMainFile(const std::string& basePath, std::int32_t segmentCount, bool durable,
                   const std::string& codePage) {
    WriteMainFile(Place(basePath), segmentCount, durable, nullptr, codePage);
}

} // namespace partwright
