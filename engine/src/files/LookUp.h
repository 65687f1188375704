#pragma once

#include "failures/Result.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace partwright {

// Looks name up in folder (a descriptor, or AT_FDCWD) as OpenForReading with
// Links::Trusted would open it, without opening it: its status when it is a
// regular file that user (our effective user) may read as far as its owner
// and mode tell; else the cause that an open would give. Whether another
// process holds it, only an open finds out; nor is a link beyond the first
// judged.
Result<struct stat> LookUpForReading(int folder, const std::string& name, uid_t user);

// A regular file marked read-only, with no write permission bit at all, is
// read-only for every user, root too, as the read-only mark is elsewhere.
inline bool MarkedReadOnly(const struct stat& status) {
    return S_ISREG(status.st_mode) && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Whether name in folder, if it is a regular file, may be written over:
// EACCES for a file marked read-only or that the user may not write.
// Nothing of that name, or no regular file, may be.
Result<void> MayWriteOver(int folder, const std::string& name);

} // namespace partwright
