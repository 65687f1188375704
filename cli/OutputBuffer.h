#pragma once

#include <streambuf>

namespace partwright::cli {

// A file descriptor as a stream buffer that remembers why a write failed, so
// that output which never reached the user (standard output on a full disk)
// is reported with the system's reason.
class OutputBuffer : public std::streambuf {
public:
    explicit OutputBuffer(int fd) : m_fd(fd) { setp(m_buffer, m_buffer + sizeof m_buffer); }
    ~OutputBuffer() override { sync(); }
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    // The errno of the first write that failed, or 0.
    int Error() const noexcept { return m_error; }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool WritePending();

    int m_fd;
    int m_error = 0;
    char m_buffer[4096];
};

} // namespace partwright::cli
