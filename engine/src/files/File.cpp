#include "files/File.h"

#include "files/System.h"

#include <cerrno>
#include <utility>

namespace partwright {

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            sys::Close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

File::~File() {
    if (m_fd >= 0)
        sys::Close(m_fd);
}

Result<void> File::Close() noexcept {
    if (m_fd < 0)
        return {};
    // EINTR from close still closed the descriptor on Linux; the data is
    // not known to be lost, so it is no failure.
    if (sys::Close(std::exchange(m_fd, -1)) != 0 && errno != EINTR)
        return SystemFailure();
    return {};
}

} // namespace partwright
