#include "split/SetLock.h"

#include "files/Folders.h"
#include "files/System.h"
#include "sha256/Sha256.h"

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
    if (sys::StatAt(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(status.st_mode) || !Honoured(status))
            return File();
        return File(sys::Open(folder, name.c_str(), kOpenFlags, 0));
    }
    if (errno != ENOENT)
        return File();
    File made(sys::Open(folder, name.c_str(), kOpenFlags | O_CREAT | O_EXCL, 0600));
    if (!made.IsOpen() && errno == EEXIST)
        return OpenLockFile(folder, name);
    return made;
}

bool SameFile(int fd, int folder, const std::string& name) {
    struct stat held;
    struct stat named;
    return sys::Fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && Honoured(held) &&
           sys::StatAt(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           FileIdentity::Of(held) == FileIdentity::Of(named);
}

} // namespace

SetLockPlace SetLockPlace::Of(const Place& base) {
    SetLockPlace place;
    struct stat folder;
    if (!base.FolderIsOpen() || sys::Fstat(base.Folder(), &folder) != 0)
        return place;
    // The folder by its identity, which every path to it shares, and the
    // set's name in it; long enough that two sets never meet by chance.
    const std::string set =
        std::to_string(folder.st_dev) + ":" + std::to_string(folder.st_ino) + ":" + base.Name();
    place.name = "partwright-" + HexDigest(Sha256Of(set)).substr(0, 20) + ".lock";
    if (auto shared = OpenFolderForNames(kLockFolder))
        place.folder = std::move(*shared);
    else
        place.folder = File(sys::Open(base.Folder(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
    place.path =
        (place.folder.IsOpen() ? std::string(kLockFolder) + "/" : std::string()) + place.name;
    return place;
}

SetLock::SetLock(const Place& base) : m_place(SetLockPlace::Of(base)) {
    if (!m_place.folder.IsOpen())
        return;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        File file = OpenLockFile(m_place.folder.Fd(), m_place.name);
        if (!file.IsOpen())
            return;
        const int locked = sys::Flock(file.Fd(), LOCK_EX | LOCK_NB);
        if (locked != 0 && errno == EWOULDBLOCK)
            throw EFCreateError(MainFileName(base.Path()), Cause::InUse());
        if (locked != 0)
            return;
        // The split that held it last removed it before it let go: a lock
        // on a file that no longer has the name holds nothing.
        if (SameFile(file.Fd(), m_place.folder.Fd(), m_place.name)) {
            m_file = std::move(file);
            return;
        }
    }
}

SetLock::~SetLock() {
    if (!m_file.IsOpen())
        return;
    // Removed while held, so that no other split takes a lock on it that
    // holds nothing.
    if (SameFile(m_file.Fd(), m_place.folder.Fd(), m_place.name))
        sys::Unlink(m_place.folder.Fd(), m_place.name.c_str());
}

} // namespace partwright
