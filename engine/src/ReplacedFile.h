#pragma once

#include "File.h"
#include "Place.h"

#include <partwright/Cause.h>

#include <sys/stat.h>

#include <cstdint>

namespace partwright {

// What a name holds before a new file is renamed over it. The rename itself
// would pass over what protects the old file: its read-only mark, another
// process's lock, its owner in a sticky folder; and the new file would not
// be what the old one was to its owner. So the old file is looked at first,
// locked alone until the new file has its name, and its owner, group,
// permission bits and extended attributes go to the new file.
class ReplacedFile {
public:
    // Looks at target's name: no cause when a new file may take it. A cause
    // for a folder of that name, a file marked read-only or that we may not
    // write, a folder we may not write to, a sticky folder where the name is
    // someone else's, and a name that leads to the main file (mainFile).
    Cause LookAt(const Place& target, const FileIdentity& mainFile);

    // A regular file stands under the name.
    bool Exists() const noexcept { return m_exists; }
    FileIdentity Identity() const noexcept { return FileIdentity::Of(m_status); }
    // How many more names (hard links) the old file has: they keep its bytes.
    std::uint64_t OtherNames() const noexcept;

    // Opens the old file and locks it alone, until this object goes: InUse
    // when another process holds it.
    Cause Hold(const Place& target);

    // Gives fd the old file's owner and group (where we may set them, as
    // root may), permission bits and extended attributes (ACLs and user
    // attributes among them). An attribute the file system or our rights do
    // not let us set is left out.
    Cause PassOn(int fd) const;

private:
    struct stat m_status {};
    bool m_exists = false;
    File m_file; // held by Hold
};

} // namespace partwright
