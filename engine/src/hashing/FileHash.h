#pragma once

#include "failures/Result.h"
#include "sha256/Sha256.h"
#include "work/Stop.h"

#include <partwright/Cause.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace partwright {

// A file's digest and size, or why it could not be opened.
struct HashedFile {
    Digest digest{};
    std::int64_t size = 0; // the bytes hashed
};

// Opens name in folder (a descriptor, or AT_FDCWD) for reading, without a
// lock, and hashes all it holds through a buffer of the calling thread's own,
// so that memory stays flat whatever the file's size and however many
// threads hash at once. A read that fails throws EReadError; stop is looked
// at between pieces and throws Stopped.
Result<HashedFile> HashFile(int folder, const std::string& name, const StopFlags& stop = {});

// HashFile as a task of InOrder: where a worker beside others cannot open
// the file for want of a descriptor or of memory, which says nothing of the
// file, throws ShortOfResources, so that it is hashed again on the owner's
// thread alone.
Result<HashedFile> HashFileAsTask(int folder, const std::string& name, const StopFlags& stop,
                                  bool alone);

// The digests of consecutive ranges of fd, sizes[0] bytes from offset on,
// then sizes[1] bytes, and so on, read at their offsets, so that several
// threads, and a writer at the file's end, may use fd at once. A read that
// fails, or a file that ends before the ranges do, throws EReadError; stop
// as for HashFile.
std::vector<Digest> HashRanges(int fd, std::int64_t offset, std::span<const std::int64_t> sizes,
                               const StopFlags& stop = {});

} // namespace partwright
