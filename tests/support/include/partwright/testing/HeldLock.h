#pragma once

#include <partwright/testing/Descriptor.h>

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace partwright::testing {

// Holds a flock on a file as another process would: flock locks belong to
// the open file, so one opened here stands for another process's.
class HeldLock {
public:
    // operation: LOCK_SH or LOCK_EX; throws when the lock cannot be had.
    explicit HeldLock(const std::string& path, int operation = LOCK_EX)
        : m_file(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (!m_file || ::flock(m_file.Get(), operation | LOCK_NB) != 0)
            throw std::system_error(errno, std::generic_category(), "cannot lock " + path);
    }

private:
    Descriptor m_file;
};

} // namespace partwright::testing
