/*
 * Clears O_NONBLOCK on up to two descriptors, so that a transfer that gave EAGAIN can wait
 * instead.
 */
#include "files/Retry.h"

#include "files/System.h"

#include <fcntl.h>

#include <cerrno>

namespace partwright {

Result<void> MakeBlocking(int fd) {
    const int flags = sys::GetFlags(fd);
    if (flags < 0)
        return SystemFailure();
    // F_SETFL replaces the whole set of status flags, so the others are written back as read.
    if ((flags & O_NONBLOCK) != 0 && sys::SetFlags(fd, flags & ~O_NONBLOCK) != 0)
        return SystemFailure();
    return {};
}

TransferRetry::TransferRetry(std::initializer_list<int> fds) {
    int* next = m_fds;
    for (const int fd : fds) {
        // A third descriptor would be dropped; unfilled slots stay -1, which MakeAllBlocking
        // skips.
        if (next != m_fds + 2)
            *next++ = fd;
    }
}

bool TransferRetry::MakeAllBlocking() const {
    for (const int fd : m_fds) {
        if (fd < 0)
            continue;
        if (const auto made = MakeBlocking(fd); !made) {
            errno = made.error().ErrorNumber(); // for the caller of the call that would block
            return false;
        }
    }
    return true;
}

} // namespace partwright
