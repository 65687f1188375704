/*
 * Passes each request to one system call: the two hints reduce a failure to false, while the cut
 * hands back the system's error as its cause.
 */
#include "files/FileBlocks.h"

#include "files/System.h"

#include <fcntl.h>
#include <sys/types.h>

namespace partwright {

bool Preallocate(int fd, std::int64_t length) {
    return sys::Fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) == 0;
}

bool StartWriting(int fd) {
    return sys::StartWriteback(fd) == 0;
}

Result<void> TruncateTo(int fd, std::int64_t length) {
    if (sys::Ftruncate(fd, static_cast<off_t>(length)) != 0)
        return SystemFailure();
    return {};
}

} // namespace partwright
