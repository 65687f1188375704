#include "work/Copy.h"

#include "files/File.h"
#include "files/ReadSome.h"
#include "files/Retry.h"
#include "files/System.h"
#include "work/Stop.h"

#include <partwright/Failure.h>
#include <partwright/WriteAll.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace partwright {

namespace {

constexpr std::int64_t kLargestKernelCopy = std::int64_t{1} << 30;

// How often, in milliseconds, a wait on an idle pipe looks at the stop flags.
constexpr int kStopLookInterval = 100;

// Gather takes pieces up to this size into the buffer.
constexpr std::int64_t kLargestGatheredPiece = 64 * 1024;

// On these file systems the kernel's in-file copy moves the bytes 64 KiB at
// a time and never shares blocks, and a split's segments fill faster through
// a pipe of 512 KiB. (Not a join's one large file, which the in-file copy
// writes faster than the pipe, and faster than cat: docs/benchmarks.md has
// the figures.) Elsewhere (Btrfs, XFS, NFS) the in-file copy may share
// blocks or copy on the server, which no pipe can beat.
constexpr long kExt4 = 0xEF53; // also ext2 and ext3
constexpr long kTmpfs = 0x01021994;
constexpr int kPipeSize = 512 * 1024;
// Below this the pipe's two calls per piece cost more than they save.
constexpr std::int64_t kSmallestPipedCopy = std::int64_t{1} << 20;

// The file systems or the kernel cannot copy between these two files.
bool KernelCannotCopy(int errorNumber) {
    return errorNumber == EXDEV || errorNumber == ENOSYS || errorNumber == EOPNOTSUPP ||
           errorNumber == EINVAL;
}

} // namespace

std::int64_t Copier::Copy(int in, int out, std::int64_t count, off_t* inOffset) {
    std::int64_t done = 0;
    // Read in order, in may be a pipe: its pages go to out in the kernel.
    if (inOffset == nullptr && InIsAPipe(in)) {
        done = SpliceFromIn(in, out, count);
        if (m_inPipe == PipeUse::Yes)
            return done;
    }
    if (count >= kSmallestPipedCopy && PipePays(out)) {
        done = CopyThroughPipe(in, inOffset, out, count);
        if (done < count && m_pipe == PipeUse::Yes)
            return done; // in ended
    }
    TransferRetry retry{in, out};
    while (m_kernelCopy && done < count) {
        StopIfAsked(m_stop);
        const auto piece = static_cast<std::size_t>(std::min(count - done, kLargestKernelCopy));
        const ssize_t copied = sys::CopyFileRange(retry, in, inOffset, out, piece);
        if (copied > 0) {
            done += copied;
            continue;
        }
        if (copied < 0 && KernelCannotCopy(errno))
            m_kernelCopy = false;
        // At the end of the file, or after an error: the plain reads and
        // writes below find out which it was, and which file failed.
        break;
    }
    if (done < count)
        done += CopyThroughBuffer(in, inOffset, out, count - done);
    return done;
}

void Copier::AwaitInput(int in) {
    for (;;) {
        StopIfAsked(m_stop);
        // The copy may run on a worker thread, which the stop signals do
        // not interrupt: the flags are looked at every so often instead.
        const int ready = sys::WaitForInput(in, kStopLookInterval);
        // Otherwise the read that follows says what it was.
        if (ready > 0 || (ready < 0 && errno != EINTR))
            return;
    }
}

// Asked once: a copier reads one source, or only files.
bool Copier::InIsAPipe(int in) {
    if (m_inPipe == PipeUse::Unknown) {
        struct stat status;
        m_inPipe =
            sys::Fstat(in, &status) == 0 && S_ISFIFO(status.st_mode) ? PipeUse::Yes : PipeUse::No;
        // A larger pipe lets its writer run ahead while a splice empties it:
        // fewer switches between the two. Where it may not grow, it serves
        // as it is.
        if (m_inPipe == PipeUse::Yes)
            static_cast<void>(sys::SetPipeSize(in, kPipeSize));
    }
    return m_inPipe == PipeUse::Yes;
}

std::int64_t Copier::SpliceFromIn(int in, int out, std::int64_t count) {
    std::int64_t done = 0;
    TransferRetry retry{in, out};
    while (done < count) {
        AwaitInput(in);
        const auto piece = static_cast<std::size_t>(std::min(count - done, kLargestKernelCopy));
        const ssize_t got = sys::Splice(retry, in, nullptr, out, piece);
        if (got == 0)
            break; // the end of in
        if (got < 0) {
            // Nothing was taken (in is no pipe, or out takes no splice, or
            // out failed): the other ways take over, and find out which.
            m_inPipe = PipeUse::No;
            break;
        }
        done += got;
    }
    return done;
}

bool Copier::PipePays(int out) {
    if (m_pipe != PipeUse::Unknown)
        return m_pipe == PipeUse::Yes;
    m_pipe = PipeUse::No;
    long type = 0;
    if (sys::FileSystemType(out, &type) != 0 || (type != kExt4 && type != kTmpfs))
        return false;
    int ends[2];
    if (sys::MakePipe(ends) != 0)
        return false;
    m_pipeReadEnd = File(ends[0]);
    m_pipeWriteEnd = File(ends[1]);
    // A user may be held to smaller pipes: then the in-file copy serves.
    const int size = sys::SetPipeSize(m_pipeWriteEnd.Fd(), kPipeSize);
    if (size < kPipeSize)
        return false;
    m_pipeSize = static_cast<std::size_t>(size);
    m_pipe = PipeUse::Yes;
    return true;
}

std::int64_t Copier::CopyThroughPipe(int in, off_t* inOffset, int out, std::int64_t count) {
    std::int64_t done = 0;
    TransferRetry retry{in};
    while (m_pipe == PipeUse::Yes && done < count) {
        StopIfAsked(m_stop);
        // The pipe is empty here, so that the pipe itself never refuses.
        const auto want =
            static_cast<std::size_t>(std::min<std::int64_t>(count - done, m_pipeSize));
        const ssize_t got = sys::Splice(retry, in, inOffset, m_pipeWriteEnd.Fd(), want);
        if (got == 0)
            break; // the end of in
        if (got < 0) {
            // Nothing was taken: the in-file copy and the buffer take over,
            // and find out what it was.
            m_pipe = PipeUse::No;
            break;
        }
        DeliverFromPipe(out, static_cast<std::size_t>(got));
        done += got;
    }
    return done;
}

void Copier::DeliverFromPipe(int out, std::size_t count) {
    TransferRetry retry{out};
    while (count > 0) {
        const ssize_t put = sys::Splice(retry, m_pipeReadEnd.Fd(), nullptr, out, count);
        if (put <= 0)
            break;
        count -= static_cast<std::size_t>(put);
    }
    if (count == 0)
        return;
    // The output takes no spliced bytes, or its write failed: what the pipe
    // holds goes out through the buffer, whose write says which it was.
    m_pipe = PipeUse::No;
    while (count > 0) {
        const ssize_t got =
            ReadSome(m_pipeReadEnd.Fd(), m_buffer.data(), std::min(count, m_buffer.size()));
        if (got <= 0) // the pipe holds these bytes: it cannot be empty
            throw EReadError(got < 0 ? Cause::System(errno) : Cause());
        if (!WriteAll(out, m_buffer.data(), static_cast<std::size_t>(got)))
            throw EWriteError(Cause::System(errno));
        count -= static_cast<std::size_t>(got);
    }
}

std::int64_t Copier::Gather(int in, int out, std::int64_t count) {
    if (count > kLargestGatheredPiece || static_cast<std::size_t>(count) > m_buffer.size()) {
        Flush(out);
        return Copy(in, out, count);
    }
    if (m_held + static_cast<std::size_t>(count) > m_buffer.size())
        Flush(out);
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t got =
            ReadSome(in, m_buffer.data() + m_held + done, static_cast<std::size_t>(count - done));
        if (got < 0)
            throw EReadError(Cause::System(errno));
        if (got == 0)
            break;
        done += got;
    }
    m_held += static_cast<std::size_t>(done);
    return done;
}

void Copier::Flush(int out) {
    if (m_held > 0 && !WriteAll(out, m_buffer.data(), m_held))
        throw EWriteError(Cause::System(errno));
    m_held = 0;
}

std::int64_t Copier::CopyThroughBuffer(int in, off_t* inOffset, int out, std::int64_t count) {
    std::int64_t done = 0;
    while (done < count) {
        StopIfAsked(m_stop);
        const auto want =
            static_cast<std::size_t>(std::min<std::int64_t>(count - done, m_buffer.size()));
        const ssize_t got = inOffset != nullptr ? ReadSomeAt(in, m_buffer.data(), want, *inOffset)
                                                : ReadSome(in, m_buffer.data(), want);
        if (got < 0)
            throw EReadError(Cause::System(errno));
        if (got == 0)
            break;
        if (inOffset != nullptr)
            *inOffset += got;
        if (!WriteAll(out, m_buffer.data(), static_cast<std::size_t>(got)))
            throw EWriteError(Cause::System(errno));
        done += got;
    }
    return done;
}

} // namespace partwright
