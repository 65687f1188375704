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

private:
    std::int64_t CopyThroughBuffer(int in, int out, std::int64_t count);

    std::span<char> m_buffer;
    bool m_kernelCopy = true; // false once the kernel said it cannot
};

} // namespace partwright
