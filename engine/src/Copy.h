#pragma once

#include "File.h"

#include <cstdint>
#include <span>

namespace partwright {

// Copies bytes from one file's offset to another's, advancing both: in the
// kernel, through a pipe or with its in-file copy, where the file systems
// allow it, otherwise through a bounded buffer, so that memory never grows
// with what is copied.
class Copier {
public:
    // throughPipe: for many outputs of a few MiB each, as a split writes,
    // large pieces go through a pipe where that is faster (see Copy.cpp).
    // One large output, as a join writes, was faster with the in-file copy.
    explicit Copier(std::span<char> buffer, bool throughPipe = false)
        : m_buffer(buffer), m_pipe(throughPipe ? PipeUse::Unknown : PipeUse::No) {}

    // Copies up to count bytes, fewer only where in ends; returns the count
    // copied. Throws EReadError or EWriteError.
    std::int64_t Copy(int in, int out, std::int64_t count);

    // Copies like Copy, for an output that only this copier writes: a small
    // piece is read into the buffer and stays there to go out with the next
    // ones in one write, which beats a kernel copy per piece when there are
    // many. Flush writes what stays.
    std::int64_t Gather(int in, int out, std::int64_t count);
    void Flush(int out);

private:
    enum class PipeUse { Unknown, Yes, No };

    bool PipePays(int out);
    std::int64_t CopyThroughPipe(int in, int out, std::int64_t count);
    void DeliverFromPipe(int out, std::size_t count);
    std::int64_t CopyThroughBuffer(int in, int out, std::int64_t count);

    std::span<char> m_buffer;
    std::size_t m_held = 0;   // bytes that Gather keeps at the buffer's start
    bool m_kernelCopy = true; // false once the kernel said it cannot
    PipeUse m_pipe;
    File m_pipeReadEnd;
    File m_pipeWriteEnd;
    std::size_t m_pipeSize = 0;
};

} // namespace partwright
