#pragma once

#include "files/Retry.h"

#include <partwright/Cause.h>
#include <partwright/WriteAll.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace partwright {

// An open file descriptor that closes itself. Move-only; a default-made File
// holds no file.
class File {
public:
    File() noexcept = default;
    explicit File(int fd) noexcept : m_fd(fd) {}
    File(File&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    // Closes without reporting: call Close() where an error matters.
    ~File();

    int Fd() const noexcept { return m_fd; }
    bool IsOpen() const noexcept { return m_fd >= 0; }

    // Closes the file: 0, or the errno of a failed close (never retried; the
    // descriptor is gone either way).
    int Close() noexcept;
    // Gives up the descriptor without closing it, to an owner that will.
    int Release() noexcept {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd = -1;
};

// How others may use a file while we hold it, as a non-blocking flock.
enum class Sharing {
    None,    // an exclusive lock
    Readers, // a shared lock: other readers may hold it too
    // No lock: for reading a file that the operation itself holds locked
    // on another descriptor, as the hashing of a segment beside its copy.
    Unlocked,
};

// Which file a name leads to: two names with the same identity are one file.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    static FileIdentity Of(const struct stat& status) { return {status.st_dev, status.st_ino}; }
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A file opened or created, or why it could not be.
struct OpenedFile {
    File file;
    std::int64_t size = 0; // as found at the open
    FileIdentity identity;
    Cause cause; // why not, when there is no file

    explicit operator bool() const noexcept { return file.IsOpen(); }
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
OpenedFile OpenForReading(const std::string& path, Sharing sharing, Links links = Links::Any);
// The same for name, relative to folder (a descriptor, or AT_FDCWD).
OpenedFile OpenForReading(int folder, const std::string& name, Sharing sharing,
                          Links links = Links::Any);

// Looks name up in folder (a descriptor, or AT_FDCWD) as OpenForReading with
// Links::Trusted would open it, without opening it: no cause when it is a
// regular file that user (our effective user) may read as far as its owner
// and mode tell, with status filled in; else the cause that an open would
// give. Whether another process holds it, only an open finds out; nor is a
// link beyond the first judged.
Cause LookUpForReading(int folder, const std::string& name, uid_t user, struct stat& status);

// What a failure says of something that is not a regular file, of that
// mode: a folder is EISDIR, anything else NotRegular.
Cause NotRegularCause(mode_t mode);

// Takes a non-blocking flock on fd as sharing says (none for Unlocked): no
// cause, InUse when another open file holds a lock that conflicts, else the
// system's error.
Cause LockFile(int fd, Sharing sharing);

// A regular file marked read-only, with no write permission bit at all, is
// read-only for every user, root too, as the read-only mark is elsewhere.
inline bool MarkedReadOnly(const struct stat& status) {
    return S_ISREG(status.st_mode) && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Whether name in folder, if it is a regular file, may be written over: no
// cause, or EACCES for a file marked read-only or that the user may not
// write. Nothing of that name, or no regular file, is no cause.
Cause WhyReadOnly(int folder, const std::string& name);

// Opens a folder only to name files in it (openat), which needs no right to
// read it; an empty path is ".". No file, with errno set, on failure.
File OpenFolderForNames(const std::string& path);

// Opens the folder that folder (a descriptor from OpenFolderForNames) names,
// for listing or flushing it (fsync, syncfs), which needs the right to read
// it. No file, with errno set, on failure.
File OpenFolderForReading(int folder);

// One read under the one retry rule: the count read, 0 at the end, -1 with
// errno.
ssize_t ReadSome(int fd, void* buffer, std::size_t count);
// The same at offset, leaving the file's own offset as it is.
ssize_t ReadSomeAt(int fd, void* buffer, std::size_t count, off_t offset);

// Asks the file system to set aside room for the first length bytes of a
// file without changing its size, so that writing them costs less: the
// blocks are found once instead of page by page. Only a hint: false where the
// file system cannot or will not, and the writes then find out whether there
// is room.
bool Preallocate(int fd, std::int64_t length);

// Has the disk start on what was written to the file, without waiting for
// it. Only a head start for a flush to come, which reports any failure:
// false where the file system cannot.
bool StartWriting(int fd);

// Cuts a file to length bytes, also giving back room set aside beyond it.
// False with errno set on failure.
bool TruncateTo(int fd, std::int64_t length);

// open(2) of path relative to folder (a descriptor, or AT_FDCWD), retried on
// EINTR: the descriptor, or -1 with errno set.
int OpenRetrying(int folder, const char* path, int flags, mode_t mode);

} // namespace partwright
