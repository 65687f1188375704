#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace partwright::testing {

// Lowers RLIMIT_FSIZE for this process and ignores SIGXFSZ, as the programs
// do, so that a write past the limit fails as on a full disk instead of
// killing us; both come back when the object goes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    sighandler_t m_oldHandler = SIG_DFL;
};

} // namespace partwright::testing
