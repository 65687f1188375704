#pragma once

#include "files/File.h"
#include "work/Stop.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

namespace partwright {

// The copy buffer of a split or a join: large enough that a copy through it
// costs few calls, small enough to stay in the processor's cache.
inline constexpr std::size_t kCopyBufferSize = 128 * 1024;

// How a copier moves large pieces in the kernel.
enum class CopyStrategy {
    // The in-file copy (copy_file_range) alone. One large output, as a join
    // writes, was faster this way.
    InFileCopy,
    // Through a pipe (splice) where that is faster, on ext4 and tmpfs, else
    // the in-file copy: for many outputs of a few MiB each, as a split writes
    // (see Copy.cpp).
    PipeWhereFaster,
};

// Copies bytes from one file's offset to another's, advancing both: in the
// kernel, through a pipe or with its in-file copy, where the file systems
// allow it, otherwise through a bounded buffer, so that memory never grows
// with what is copied.
class Copier {
public:
    // stop is looked at between pieces: once a flag is set, the copy throws
    // Stopped.
    Copier(std::span<char> buffer, CopyStrategy strategy, StopFlags stop = {})
        : m_buffer(buffer),
          m_pipe(strategy == CopyStrategy::PipeWhereFaster ? PipeUse::Unknown : PipeUse::No),
          m_stop(stop) {}

    // The flags to look at from now on, for a copier that serves one task
    // after another.
    void SetStop(StopFlags stop) noexcept { m_stop = stop; }

    // Copies up to count bytes, fewer only where in ends; returns the count
    // copied. Throws EReadError, EWriteError or Stopped. With inOffset, in is
    // read from *inOffset on, which advances, and in's own offset stays, so
    // that several copiers can read one file side by side.
    std::int64_t Copy(int in, int out, std::int64_t count, off_t* inOffset = nullptr);

    // Waits until in, read in order (a pipe), has bytes or has ended,
    // throwing Stopped once a flag is set: a signal ends the wait, so that a
    // stop never waits on a writer that may not write again.
    void AwaitInput(int in);

    // Copies like Copy, for an output that only this copier writes: a small
    // piece is read into the buffer and stays there to go out with the next
    // ones in one write, which beats a kernel copy per piece when there are
    // many. Flush writes what stays.
    std::int64_t Gather(int in, int out, std::int64_t count);
    void Flush(int out);
    // The bytes that Gather keeps, not yet written.
    std::size_t Held() const noexcept { return m_held; }

private:
    enum class PipeUse { Unknown, Yes, No };

    bool InIsAPipe(int in);
    std::int64_t SpliceFromIn(int in, int out, std::int64_t count);
    bool PipePays(int out);
    std::int64_t CopyThroughPipe(int in, off_t* inOffset, int out, std::int64_t count);
    void DeliverFromPipe(int out, std::size_t count);
    std::int64_t CopyThroughBuffer(int in, off_t* inOffset, int out, std::int64_t count);

    std::span<char> m_buffer;
    std::size_t m_held = 0;              // bytes that Gather keeps at the buffer's start
    bool m_kernelCopy = true;            // false once the kernel said it cannot
    PipeUse m_inPipe = PipeUse::Unknown; // in is a pipe whose pages splice moves
    PipeUse m_pipe;
    File m_pipeReadEnd;
    File m_pipeWriteEnd;
    std::size_t m_pipeSize = 0;
    StopFlags m_stop;
};

} // namespace partwright
