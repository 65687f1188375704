#pragma once

#include <sys/types.h>

#include <cerrno>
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

// A file opened or created, or why it could not be.
struct OpenedFile {
    File file;
    std::int64_t size = 0; // as found at the open
    std::string reason;    // empty on success; the text for a failure message

    explicit operator bool() const noexcept { return file.IsOpen(); }
};

// The reason given for a file that another process holds locked.
inline constexpr const char* kInUseReason = "The file is in use by another process";

// Opens an existing regular file for reading. A folder, a FIFO, a device or a
// socket fails at once, without blocking.
OpenedFile OpenForReading(const std::string& path, Sharing sharing);
// The same for name, relative to folder (a descriptor, or AT_FDCWD).
OpenedFile OpenForReading(int folder, const std::string& name, Sharing sharing);

// Looks name up in folder (a descriptor, or AT_FDCWD) as OpenForReading would
// open it, without opening it: empty when it is a regular file (a link is
// followed) that user (our effective user) may read as far as its owner and
// mode tell, with size set; else the reason that an open would give. Whether
// another process holds it, only an open finds out.
std::string LookUpForReading(int folder, const std::string& name, uid_t user, std::int64_t& size);

// Opens path for reading and writing, creating it if missing, locked with no
// sharing, and empties it. A file held by another process is left unchanged.
OpenedFile CreateForWriting(const std::string& path);

// Opens a folder for flushing it (fsync, syncfs); an empty path is ".".
File OpenFolder(const std::string& path);

// Opens a folder only to name files in it (openat), which needs no right to
// read it; an empty path is ".".
File OpenFolderForNames(const std::string& path);

// One read, retried on EINTR: the count read, 0 at the end, -1 with errno.
ssize_t ReadSome(int fd, void* buffer, std::size_t count);

// Makes a file opened with O_NONBLOCK block again, once a call on it said it
// would block; false with errno set on failure.
bool MakeBlocking(int fd);

// Writes all of buffer, looping on short writes and retrying on EINTR. False
// with errno set on failure; a write that stores nothing is a full disk.
bool WriteAll(int fd, const void* buffer, std::size_t count);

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

// Calls call() again while it fails with EINTR; gives its last result.
template <typename Call> auto RetryOnInterrupt(Call call) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

// open(2) of path relative to folder (a descriptor, or AT_FDCWD), retried on
// EINTR: the descriptor, or -1 with errno set.
int OpenRetrying(int folder, const char* path, int flags, mode_t mode);

} // namespace partwright
