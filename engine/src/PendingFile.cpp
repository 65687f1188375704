#include "PendingFile.h"

#include "System.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>

namespace partwright {

namespace {

constexpr int kNameAttempts = 100;

// A hidden name, short enough for any folder whatever the final name is.
std::string TemporaryName(const std::string& folder) {
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    const unsigned long long mix = static_cast<unsigned long long>(now) * 0x9E3779B97F4A7C15ull ^
                                   (static_cast<unsigned long long>(::getpid()) << 20) ^
                                   counter.fetch_add(1);
    char name[40];
    std::snprintf(name, sizeof name, ".partwright-%012llx.tmp", mix & 0xFFFFFFFFFFFFull);
    return folder + name;
}

bool MayLackUnnamedFiles(int errorNumber) {
    return errorNumber == EOPNOTSUPP || errorNumber == EISDIR || errorNumber == EINVAL;
}

int OpenRetrying(const char* path, int flags) {
    int fd;
    do {
        fd = sys::System().open(path, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Links the unnamed file fd under a new hidden name; that name, or "" with
// errno set.
std::string LinkUnderTemporaryName(int fd, const std::string& folder) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = TemporaryName(folder);
        int result =
            sys::System().linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        // Without /proc, AT_EMPTY_PATH links the descriptor itself (it needs
        // a privilege that root has).
        if (result != 0 && errno == ENOENT)
            result = sys::System().linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
        if (result == 0)
            return name;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

} // namespace

PendingFile::PendingFile(PendingFile&& other) noexcept
    : m_file(std::move(other.m_file)), m_folder(std::move(other.m_folder)),
      m_temporaryPath(std::exchange(other.m_temporaryPath, {})) {}

PendingFile::~PendingFile() {
    if (!m_temporaryPath.empty())
        sys::System().unlink(m_temporaryPath.c_str());
}

PendingFile PendingFile::Create(const std::string& folder, int& errorNumber) {
    PendingFile pending;
    pending.m_folder = folder;
    errorNumber = 0;
    int fd = OpenRetrying(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC);
    if (fd < 0 && MayLackUnnamedFiles(errno)) {
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            std::string name = TemporaryName(folder);
            fd = OpenRetrying(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY);
            if (fd >= 0) {
                pending.m_temporaryPath = std::move(name);
                break;
            }
            if (errno != EEXIST)
                break;
        }
    }
    if (fd < 0) {
        errorNumber = errno;
        return pending;
    }
    pending.m_file = File(fd);
    if (RetryOnInterrupt(sys::System().flock, fd, LOCK_EX | LOCK_NB) != 0) {
        errorNumber = errno;
        pending.m_file = File();
    }
    return pending;
}

int PendingFile::Commit(const std::string& path) {
    if (m_temporaryPath.empty()) {
        m_temporaryPath = LinkUnderTemporaryName(m_file.Fd(), m_folder);
        if (m_temporaryPath.empty())
            return errno;
    }
    // A failed close may mean lost data: the file must not take the name.
    if (const int closeError = m_file.Close(); closeError != 0)
        return closeError;
    if (sys::System().rename(m_temporaryPath.c_str(), path.c_str()) != 0)
        return errno;
    m_temporaryPath.clear();
    return 0;
}

} // namespace partwright
