#pragma once

#include <cstddef>

namespace partwright {

// Writes all of buffer to fd: a short write is continued, an interrupted
// one made again, and a descriptor that would block is made to block, once.
// False with errno set on failure; a write that stores nothing is a full
// disk (ENOSPC). The engine's files and a program's standard output go
// through this one loop.
bool WriteAll(int fd, const void* buffer, std::size_t count);

} // namespace partwright
