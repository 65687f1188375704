#pragma once

#include "failures/Result.h"

#include <sys/types.h>

#include <cerrno>
#include <initializer_list>

namespace partwright {

// Makes a file opened with O_NONBLOCK block again. Only O_NONBLOCK changes
// (a caller's O_APPEND stays).
Result<void> MakeBlocking(int fd);

// The one rule for every call that moves data (read, write, the kernel's
// copy, splice): a call interrupted by a signal is made again, and a call
// that would block (EAGAIN) makes the descriptors it names block, once for
// the life of this object, and is made again.
//
// Our files are opened with O_NONBLOCK so that opening a FIFO never waits;
// Linux ignores it for a regular file's reads and writes. Should a file
// system ever honour it, the call that would block says so, and only then
// is it cleared: one system call per open fewer, which counts when a set
// has a hundred thousand segments. A descriptor that someone else opened
// without blocking (standard output) is treated the same way.
class TransferRetry {
public:
    TransferRetry(std::initializer_list<int> fds);

    // The call's result: a count, or -1 with errno set once retrying cannot
    // help.
    template <typename Call> ssize_t operator()(Call call) {
        for (;;) {
            const ssize_t result = call();
            if (result >= 0)
                return result;
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN && !m_madeBlocking) {
                m_madeBlocking = true;
                if (MakeAllBlocking())
                    continue;
            }
            return -1;
        }
    }

private:
    bool MakeAllBlocking() const;

    int m_fds[2] = {-1, -1};
    bool m_madeBlocking = false;
};

} // namespace partwright
