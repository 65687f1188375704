/*
 * Moves bytes between two descriptors at their current offsets, asking the kernel first and
 * finishing whatever it leaves with reads and writes through the buffer. Small pieces are instead
 * collected in that same buffer and written together, so the last Gather needs a Flush after it,
 * or the bytes still held never reach the output. Once the kernel refuses a pair of files as
 * unsuitable, the copier's later calls go straight to the buffer.
 */
#include "Copy.h"

#include "File.h"
#include "System.h"

#include <partwright/Failure.h>

#include <algorithm>
#include <cerrno>

namespace partwright {

namespace {

constexpr std::int64_t kLargestKernelCopy = std::int64_t{1} << 30;

// Gather takes pieces up to this size into the buffer.
constexpr std::int64_t kLargestGatheredPiece = 64 * 1024;

// The file systems or the kernel cannot copy between these two files.
bool KernelCannotCopy(int errorNumber) {
    return errorNumber == EXDEV || errorNumber == ENOSYS || errorNumber == EOPNOTSUPP ||
           errorNumber == EINVAL;
}

} // namespace

std::int64_t Copier::Copy(int in, int out, std::int64_t count) {
    std::int64_t done = 0;
    bool madeBlocking = false;
    while (m_kernelCopy && done < count) {
        const auto piece = static_cast<std::size_t>(std::min(count - done, kLargestKernelCopy));
        const ssize_t copied = sys::System().copyFileRange(in, out, piece);
        if (copied > 0) {
            done += copied;
            continue;
        }
        if (copied < 0 && errno == EINTR)
            continue;
        // A descriptor opened non-blocking can give EAGAIN. Both are made to block and the call is
        // tried again, but only once per Copy: a second EAGAIN goes on to the buffer instead of
        // looping forever.
        if (copied < 0 && errno == EAGAIN && !madeBlocking && MakeBlocking(in) &&
            MakeBlocking(out)) {
            madeBlocking = true;
            continue;
        }
        if (copied < 0 && KernelCannotCopy(errno))
            m_kernelCopy = false;
        // At the end of the file, or after an error: the plain reads and
        // writes below find out which it was, and which file failed.
        break;
    }
    if (done < count)
        done += CopyThroughBuffer(in, out, count - done);
    return done;
}

std::int64_t Copier::Gather(int in, int out, std::int64_t count) {
    if (count > kLargestGatheredPiece || static_cast<std::size_t>(count) > m_buffer.size()) {
        // The held bytes go out first: they come before this piece in the output, and Copy may
        // overwrite the buffer from its start.
        Flush(out);
        return Copy(in, out, count);
    }
    // With a 1024 KiB buffer holding 1000 KiB, a piece of 30 KiB would end at 1030, so the held
    // bytes are written and the piece starts at 0.
    if (m_held + static_cast<std::size_t>(count) > m_buffer.size())
        Flush(out);
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t got =
            ReadSome(in, m_buffer.data() + m_held + done, static_cast<std::size_t>(count - done));
        if (got < 0)
            throw EReadError();
        if (got == 0)
            break;
        done += got;
    }
    m_held += static_cast<std::size_t>(done);
    return done;
}

void Copier::Flush(int out) {
    if (m_held > 0 && !WriteAll(out, m_buffer.data(), m_held))
        throw EWriteError();
    m_held = 0;
}

std::int64_t Copier::CopyThroughBuffer(int in, int out, std::int64_t count) {
    std::int64_t done = 0;
    while (done < count) {
        const auto want =
            static_cast<std::size_t>(std::min<std::int64_t>(count - done, m_buffer.size()));
        const ssize_t got = ReadSome(in, m_buffer.data(), want);
        if (got < 0)
            throw EReadError();
        if (got == 0)
            break;
        if (!WriteAll(out, m_buffer.data(), static_cast<std::size_t>(got)))
            throw EWriteError();
        done += got;
    }
    return done;
}

} // namespace partwright
