#include "OutputBuffer.h"

#include <partwright/WriteAll.h>

#include <cerrno>

namespace partwright::cli {

bool OutputBuffer::WritePending() {
    if (m_error == 0 && !WriteAll(m_fd, pbase(), static_cast<std::size_t>(pptr() - pbase())))
        m_error = errno;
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
