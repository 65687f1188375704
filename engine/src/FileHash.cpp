#include "FileHash.h"

#include "Buffer.h"
#include "Copy.h"
#include "File.h"

#include <partwright/Failure.h>

namespace partwright {

namespace {

// Large enough that a read costs little beside the hashing of its bytes,
// small enough for a processor's second-level cache.
constexpr std::size_t kPieceSize = kCopyBufferSize;

char* ThreadBuffer() {
    thread_local const Buffer buffer = MakeBuffer(kPieceSize);
    return buffer.get();
}

} // namespace

HashedFile HashFile(int folder, const std::string& name) {
    HashedFile hashed;
    OpenedFile opened = OpenForReading(folder, name, Sharing::Unlocked, Links::Trusted);
    if (!opened) {
        hashed.cause = opened.cause;
        return hashed;
    }
    char* const buffer = ThreadBuffer();
    Sha256 hasher;
    for (;;) {
        const ssize_t got = ReadSome(opened.file.Fd(), buffer, kPieceSize);
        if (got < 0)
            throw EReadError(Cause::System(errno));
        if (got == 0)
            break;
        hasher.Add(std::span<const char>(buffer, static_cast<std::size_t>(got)));
        hashed.size += got;
    }
    hashed.digest = hasher.Finish();
    return hashed;
}

} // namespace partwright
