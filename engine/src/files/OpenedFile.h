#pragma once

#include "failures/Result.h"
#include "files/File.h"

#include <partwright/Cause.h>

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace partwright {

// How others may use a file while we hold it, as a non-blocking flock.
enum class Sharing {
    None,    // an exclusive lock
    Readers, // a shared lock: other readers may hold it too
    // No lock: for reading a file that the operation itself holds locked
    // on another descriptor, as the hashing of a segment beside its copy.
    Unlocked,
};

// A file opened, with what was found at the open.
struct OpenedFile {
    File file;
    std::int64_t size = 0;
    FileIdentity identity;
};

// Which symbolic links an open follows.
enum class Links {
    Any, // as the system follows them: for a file the user named
    // Only those that MayFollow (TrustedLinks.h) allows: for the files that
    // we find in a folder by their names, as a set's segments.
    Trusted,
};

// Opens an existing regular file for reading. A folder, a FIFO, a device or a
// socket fails at once, without blocking.
Result<OpenedFile> OpenForReading(const std::string& path, Sharing sharing,
                                  Links links = Links::Any);
// The same for name, relative to folder (a descriptor, or AT_FDCWD).
Result<OpenedFile> OpenForReading(int folder, const std::string& name, Sharing sharing,
                                  Links links = Links::Any);

// What a failure says of something that is not a regular file, of that
// mode: a folder is EISDIR, anything else NotRegular.
Cause NotRegularCause(mode_t mode);

// Takes a non-blocking flock on fd as sharing says (none for Unlocked); fails
// InUse when another open file holds a lock that conflicts, else with the
// system's error.
Result<void> LockFile(int fd, Sharing sharing);

} // namespace partwright
