/*
 * Writes a whole buffer to a descriptor, going on after each short write with what is left, and
 * gives false once a write fails or takes nothing.
 */
#include "files/Retry.h"
#include "files/System.h"

#include <partwright/WriteAll.h>

#include <cerrno>

namespace partwright {

bool WriteAll(int fd, const void* buffer, std::size_t count) {
    const char* next = static_cast<const char*>(buffer);
    TransferRetry retry{fd};
    while (count > 0) {
        const ssize_t written = sys::Write(retry, fd, next, count);
        if (written < 0)
            return false;
        // Nothing was written and no error given: without this the loop would never end.
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        next += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace partwright
