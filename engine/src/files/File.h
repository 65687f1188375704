#pragma once

#include "failures/Result.h"

#include <sys/stat.h>
#include <sys/types.h>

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

    // Closes the file, and says whether it failed (the descriptor is gone
    // either way).
    Result<void> Close() noexcept;
    // Gives up the descriptor without closing it, to an owner that will.
    int Release() noexcept {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd = -1;
};

// Which file a name leads to: two names with the same identity are one file.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    static FileIdentity Of(const struct stat& status) { return {status.st_dev, status.st_ino}; }
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

} // namespace partwright
