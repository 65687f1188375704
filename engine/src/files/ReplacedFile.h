#pragma once

#include "failures/Result.h"
#include "files/File.h"
#include "files/Place.h"
#include "files/UserAccess.h"

#include <partwright/Cause.h>

#include <sys/stat.h>

#include <cstdint>
#include <optional>

namespace partwright {

// What a name holds before a new file is renamed over it. The rename itself
// would pass over what protects the old file: its read-only or immutable
// mark, another process's lock, its owner in a sticky folder; and the new
// file would not be what the old one was to its owner. So the old file is
// looked at first, locked alone until the new file has its name, and its
// owner, group, permission bits and extended attributes go to the new file,
// but never a right that the new bytes should not have.
class ReplacedFile {
public:
    // Looks at target's name: success when a new file may take it. A cause
    // for a folder of that name, a file marked read-only, immutable or
    // append-only or that we may not write, a folder we may not write to, a
    // sticky folder where the name is someone else's, and a name that leads
    // to the main file (mainFile).
    Result<void> LookAt(const Place& target, const FileIdentity& mainFile);

    // A regular file stands under the name.
    bool Exists() const noexcept { return m_exists; }
    FileIdentity Identity() const noexcept { return FileIdentity::Of(m_status); }
    // How many more names (hard links) the old file has: they keep its bytes.
    std::uint64_t OtherNames() const noexcept;

    // Locks the old file alone, until this object goes: InUse when another
    // process holds it.
    Result<void> Hold();

    // Tells of a file whose bytes go into the new one (a segment, open as
    // fd): the new file goes to the old one's owner only if that owner could
    // read every such file.
    void Takes(int fd);

    // Gives fd the old file's owner and group (where we may set them, as
    // root may), permission bits and extended attributes (ACLs and user
    // attributes among them), but no file capability. An attribute the file
    // system or our rights do not let us set is left out. Where the owner
    // could not read what the new file holds, it stays ours, with the old
    // permission bits for its owner alone, and KeptFromOwner() says so.
    Result<void> PassOn(int fd);

    // The old owner that PassOn did not give the new file to.
    std::optional<uid_t> KeptFromOwner() const noexcept { return m_keptFrom; }

private:
    struct stat m_status {};
    bool m_exists = false;
    File m_file; // the old file, from LookAt on
    // Where the new file would go to another user: whether they could read
    // all that it holds so far.
    std::optional<UserAccess> m_owner;
    bool m_ownerMayRead = true;
    std::optional<uid_t> m_keptFrom;
};

} // namespace partwright
