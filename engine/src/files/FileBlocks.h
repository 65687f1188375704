#pragma once

#include "failures/Result.h"

#include <cstdint>

namespace partwright {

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
Result<void> TruncateTo(int fd, std::int64_t length);

} // namespace partwright
