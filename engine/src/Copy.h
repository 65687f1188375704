#pragma once

#include <cstdint>
#include <span>

namespace partwright {

// Copies bytes from one file's offset to another's, advancing both: with the
// kernel's in-file copy where the file systems allow it, otherwise through a
// bounded buffer, so that memory never grows with what is copied.
class Copier {
public:
    explicit Copier(std::span<char> buffer) : m_buffer(buffer) {}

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
    std::int64_t CopyThroughBuffer(int in, int out, std::int64_t count);

    std::span<char> m_buffer;
    std::size_t m_held = 0;   // bytes that Gather keeps at the buffer's start
    bool m_kernelCopy = true; // false once the kernel said it cannot
};

} // namespace partwright
