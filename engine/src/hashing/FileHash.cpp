/*
 * Computes SHA-256 digests in pieces, either of a whole file opened by name or of consecutive
 * ranges of a descriptor that is already open. A failed open comes back as a value for the caller
 * to judge, while a failed read or a stop is thrown, so no digest of partial data is ever
 * returned. Both ways of hashing read through one buffer per thread.
 */
#include "hashing/FileHash.h"

#include "files/Buffer.h"
#include "files/File.h"
#include "files/OpenedFile.h"
#include "files/ReadSome.h"
#include "work/Copy.h"
#include "work/Shortage.h"

#include <partwright/Failure.h>

#include <algorithm>

namespace partwright {

namespace {

// Large enough that a read costs little beside the hashing of its bytes,
// small enough for a processor's second-level cache.
constexpr std::size_t kPieceSize = kCopyBufferSize;

// Allocated at a thread's first hash and kept until the thread ends. The next hash on the same
// thread overwrites it, so nothing may hold on to its contents.
char* ThreadBuffer() {
    thread_local const Buffer buffer = MakeBuffer(kPieceSize);
    return buffer.get();
}

} // namespace

Result<HashedFile> HashFile(int folder, const std::string& name, const StopFlags& stop) {
    const auto opened = OpenForReading(folder, name, Sharing::Unlocked, Links::Trusted);
    if (!opened)
        return Unexpected(opened.error());
    HashedFile hashed;
    char* const buffer = ThreadBuffer();
    Sha256 hasher;
    for (;;) {
        StopIfAsked(stop);
        const ssize_t got = ReadSome(opened->file.Fd(), buffer, kPieceSize);
        if (got < 0)
            throw EReadError(Cause::System(errno));
        if (got == 0)
            break;
        hasher.Add(std::span<const char>(buffer, static_cast<std::size_t>(got)));
        // Counted from the bytes read, not taken from the size at opening, so size and digest
        // agree even if the file grows meanwhile.
        hashed.size += got;
    }
    hashed.digest = hasher.Finish();
    return hashed;
}

Result<HashedFile> HashFileAsTask(int folder, const std::string& name, const StopFlags& stop,
                                  bool alone) {
    auto hashed = HashFile(folder, name, stop);
    // With alone set there is no further try to hand the task to, so the shortage is returned like
    // any other failed open.
    if (!alone && !hashed && IsShortage(hashed.error()))
        throw ShortOfResources();
    return hashed;
}

std::vector<Digest> HashRanges(int fd, std::int64_t offset, std::span<const std::int64_t> sizes,
                               const StopFlags& stop) {
    char* const buffer = ThreadBuffer();
    std::vector<Digest> digests;
    digests.reserve(sizes.size());
    // Serves one range after another, which relies on Finish leaving it ready for a new message.
    Sha256 hasher;
    // One read may take in several small ranges: each is hashed from the
    // buffer in turn.
    std::size_t range = 0;
    std::int64_t leftInRange = sizes.empty() ? 0 : sizes[0];
    std::int64_t leftInAll = 0;
    for (const std::int64_t size : sizes)
        leftInAll += size;
    const auto finishRanges = [&] {
        // A loop, because empty ranges take no bytes: with sizes {3, 0} both digests are due after
        // the third byte, and no later read would bring the second.
        while (range < sizes.size() && leftInRange == 0) {
            digests.push_back(hasher.Finish());
            if (++range < sizes.size())
                leftInRange = sizes[range];
        }
    };
    // Finishes empty ranges at the front before any read; if all are empty, nothing is read.
    finishRanges();
    while (leftInAll > 0) {
        StopIfAsked(stop);
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(leftInAll, kPieceSize));
        const ssize_t got = ReadSomeAt(fd, buffer, want, offset);
        // Bytes are still due here, so a read of 0 means the file ended too soon.
        if (got <= 0)
            throw EReadError(got < 0 ? Cause::System(errno) : Cause());
        offset += got;
        leftInAll -= got;
        std::int64_t used = 0;
        while (used < got) {
            // For sizes {3, 5} and a read of 8 bytes, the first pass takes 3 and finishes a range,
            // the second takes 5.
            const std::int64_t take = std::min(got - used, leftInRange);
            hasher.Add(std::span<const char>(buffer + used, static_cast<std::size_t>(take)));
            used += take;
            leftInRange -= take;
            finishRanges();
        }
    }
    return digests;
}

} // namespace partwright
