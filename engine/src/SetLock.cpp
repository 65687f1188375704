#include "SetLock.h"

#include "Sha256.h"
#include "System.h"

#include <partwright/Failure.h>
#include <partwright/MainFile.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace partwright {

namespace {

constexpr int kAttempts = 10;
constexpr int kOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool Honoured(const struct stat& status) {
    const uid_t user = ::geteuid();
    return status.st_uid == user || user == 0;
}

// The lock file there, opened, or made; no file where there is none that we
// may use.
File OpenLockFile(int folder, const std::string& name) {
    struct stat status;
    if (sys::System().statAt(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(status.st_mode) || !Honoured(status))
            return File();
        return File(OpenRetrying(folder, name.c_str(), kOpenFlags, 0));
    }
    if (errno != ENOENT)
        return File();
    File made(OpenRetrying(folder, name.c_str(), kOpenFlags | O_CREAT | O_EXCL, 0600));
    if (!made.IsOpen() && errno == EEXIST)
        return OpenLockFile(folder, name);
    return made;
}

bool SameFile(int fd, int folder, const std::string& name) {
    struct stat held;
    struct stat named;
    return sys::System().fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && Honoured(held) &&
           sys::System().statAt(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           FileIdentity::Of(held) == FileIdentity::Of(named);
}

} // namespace

std::string SetLockName(std::string_view setName) {
    // Long enough that two sets' names never meet by chance.
    return ".partwright-" + HexDigest(Sha256Of(setName)).substr(0, 20) + ".lock";
}

SetLock::SetLock(const Place& base) : m_base(base), m_name(SetLockName(base.Name())) {
    if (!base.FolderIsOpen())
        return;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        File file = OpenLockFile(base.Folder(), m_name);
        if (!file.IsOpen())
            return;
        const int locked =
            RetryOnInterrupt([&] { return sys::System().flock(file.Fd(), LOCK_EX | LOCK_NB); });
        if (locked != 0 && errno == EWOULDBLOCK)
            throw EFCreateError(MainFileName(base.Path()), Cause::InUse());
        if (locked != 0)
            return;
        // The split that held it last removed it before it let go: a lock
        // on a file that no longer has the name holds nothing.
        if (SameFile(file.Fd(), base.Folder(), m_name)) {
            m_file = std::move(file);
            return;
        }
    }
}

SetLock::~SetLock() {
    if (!m_file.IsOpen())
        return;
    // Removed while held, so that no other split takes a lock on it that
    // holds nothing; a folder that keeps it (sticky, another's) leaves a
    // lock file that stops nothing.
    if (SameFile(m_file.Fd(), m_base.Folder(), m_name))
        sys::System().unlink(m_base.Folder(), m_name.c_str());
}

} // namespace partwright
