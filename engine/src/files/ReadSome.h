#pragma once

#include <sys/types.h>

#include <cstddef>

namespace partwright {

// One read under the one retry rule: the count read, 0 at the end, -1 with
// errno.
ssize_t ReadSome(int fd, void* buffer, std::size_t count);
// The same at offset, leaving the file's own offset as it is.
ssize_t ReadSomeAt(int fd, void* buffer, std::size_t count, off_t offset);

} // namespace partwright
