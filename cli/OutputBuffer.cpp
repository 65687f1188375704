#include "OutputBuffer.h"

#include <unistd.h>

#include <cerrno>

namespace partwright::cli {

bool OutputBuffer::WritePending() {
    const char* next = pbase();
    const char* const end = pptr();
    while (m_error == 0 && next < end) {
        const ssize_t written = ::write(m_fd, next, static_cast<std::size_t>(end - next));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            m_error = written < 0 ? errno : ENOSPC;
        else
            next += written;
    }
    // What could not be written is dropped: later output must not repeat it.
    setp(m_buffer, m_buffer + sizeof m_buffer);
    return m_error == 0;
}

OutputBuffer::int_type OutputBuffer::overflow(int_type c) {
    if (!WritePending())
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int OutputBuffer::sync() {
    return WritePending() ? 0 : -1;
}

} // namespace partwright::cli
