/*
 * Saves the old limit and signal handler in the constructor and puts both back in the destructor.
 */
#include <partwright/testing/FileSizeLimit.h>

#include <cerrno>
#include <system_error>

namespace partwright::testing {

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    if (::getrlimit(RLIMIT_FSIZE, &m_old) != 0)
        throw std::system_error(errno, std::generic_category(), "getrlimit");
    // Only the soft limit changes, so raising it again needs no privilege.
    rlimit lowered = m_old;
    lowered.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &lowered) != 0)
        throw std::system_error(errno, std::generic_category(), "setrlimit");
    m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
}

FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    ::signal(SIGXFSZ, m_oldHandler);
}

} // namespace partwright::testing
