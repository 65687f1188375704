#pragma once

#include "Sha256.h"

#include <partwright/Cause.h>

#include <cstdint>
#include <string>

namespace partwright {

// A file's digest and size, or why it could not be opened.
struct HashedFile {
    Cause cause; // none when the file was hashed
    Digest digest{};
    std::int64_t size = 0; // the bytes hashed

    explicit operator bool() const noexcept { return !cause.IsKnown(); }
};

// Opens name in folder (a descriptor, or AT_FDCWD) for reading, without a
// lock, and hashes all it holds through a buffer of the calling thread's own,
// so that memory stays flat whatever the file's size and however many
// threads hash at once. A read that fails throws EReadError.
HashedFile HashFile(int folder, const std::string& name);

} // namespace partwright
