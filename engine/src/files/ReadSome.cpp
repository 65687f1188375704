/*
 * Gives each read a fresh TransferRetry, so that one call switches its descriptor to blocking at
 * most once.
 */
#include "files/ReadSome.h"

#include "files/Retry.h"
#include "files/System.h"

namespace partwright {

ssize_t ReadSome(int fd, void* buffer, std::size_t count) {
    TransferRetry retry{fd};
    return sys::Read(retry, fd, buffer, count);
}

ssize_t ReadSomeAt(int fd, void* buffer, std::size_t count, off_t offset) {
    TransferRetry retry{fd};
    return sys::ReadAt(retry, fd, buffer, count, offset);
}

} // namespace partwright
