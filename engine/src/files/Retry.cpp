#include "files/Retry.h"

#include "files/System.h"

#include <fcntl.h>

namespace partwright {

bool MakeBlocking(int fd) {
    const int flags = RetryOnInterrupt([&] { return sys::System().getFlags(fd); });
    if (flags < 0)
        return false;
    if ((flags & O_NONBLOCK) == 0)
        return true;
    return RetryOnInterrupt([&] { return sys::System().setFlags(fd, flags & ~O_NONBLOCK); }) == 0;
}

TransferRetry::TransferRetry(std::initializer_list<int> fds) {
    int* next = m_fds;
    for (const int fd : fds) {
        if (next != m_fds + 2)
            *next++ = fd;
    }
}

bool TransferRetry::MakeAllBlocking() const {
    for (const int fd : m_fds) {
        if (fd >= 0 && !MakeBlocking(fd))
            return false;
    }
    return true;
}

} // namespace partwright
