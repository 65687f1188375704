#include "files/File.h"

#include "files/System.h"
#include "files/TrustedLinks.h"

#include <partwright/Failure.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace partwright {

namespace {

constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Checks that fd is a regular file and locks it. Fills in the size, or the
// cause on failure (closing fd). O_NONBLOCK stays (see TransferRetry).
void FinishOpen(OpenedFile& opened, File file, Sharing sharing) {
    struct stat status;
    if (sys::System().fstat(file.Fd(), &status) != 0) {
        opened.cause = Cause::System(errno);
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        opened.cause = NotRegularCause(status.st_mode);
        return;
    }
    if (const Cause cause = LockFile(file.Fd(), sharing); cause.IsKnown()) {
        opened.cause = cause;
        return;
    }
    opened.size = status.st_size;
    opened.identity = FileIdentity::Of(status);
    opened.file = std::move(file);
}

// A socket's name cannot be opened at all (ENXIO); say plainly what it is.
Cause OpenFailureCause(int folder, const std::string& path, int errorNumber) {
    struct stat status;
    if (errorNumber == ENXIO &&
        sys::System().statAt(folder, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(status.st_mode))
        return NotRegularCause(status.st_mode);
    return Cause::System(errorNumber);
}

} // namespace

Cause NotRegularCause(mode_t mode) {
    if (S_ISDIR(mode))
        return Cause::System(EISDIR);
    return Cause::NotRegular();
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            sys::System().close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

File::~File() {
    if (m_fd >= 0)
        sys::System().close(m_fd);
}

int File::Close() noexcept {
    if (m_fd < 0)
        return 0;
    const int result = sys::System().close(std::exchange(m_fd, -1));
    // EINTR from close still closed the descriptor on Linux; the data is
    // not known to be lost, so it is no failure.
    if (result != 0 && errno != EINTR)
        return errno;
    return 0;
}

int OpenRetrying(int folder, const char* path, int flags, mode_t mode) {
    return RetryOnInterrupt([&] { return sys::System().open(folder, path, flags, mode); });
}

OpenedFile OpenForReading(const std::string& path, Sharing sharing, Links links) {
    return OpenForReading(AT_FDCWD, path, sharing, links);
}

OpenedFile OpenForReading(int folder, const std::string& name, Sharing sharing, Links links) {
    OpenedFile opened;
    int fd;
    if (links == Links::Trusted) {
        fd = OpenFollowingTrustedLinks(folder, name, O_RDONLY | kOpenFlags, opened.cause);
        if (fd < 0 && opened.cause.Kind() == CauseKind::System)
            opened.cause = OpenFailureCause(folder, name, opened.cause.ErrorNumber());
    } else {
        fd = OpenRetrying(folder, name.c_str(), O_RDONLY | kOpenFlags, 0);
        if (fd < 0)
            opened.cause = OpenFailureCause(folder, name, errno);
    }
    if (fd < 0)
        return opened;
    FinishOpen(opened, File(fd), sharing);
    return opened;
}

Cause LockFile(int fd, Sharing sharing) {
    if (sharing == Sharing::Unlocked)
        return {};
    const int lock = (sharing == Sharing::None ? LOCK_EX : LOCK_SH) | LOCK_NB;
    if (RetryOnInterrupt([&] { return sys::System().flock(fd, lock); }) == 0)
        return {};
    if (errno == EWOULDBLOCK)
        return Cause::InUse();
    return Cause::System(errno);
}

Cause WhyReadOnly(int folder, const std::string& name) {
    struct stat status;
    if (sys::System().statAt(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode))
        return {};
    if (MarkedReadOnly(status))
        return Cause::System(EACCES);
    if (sys::System().access(folder, name.c_str(), W_OK) != 0 && errno == EACCES)
        return Cause::System(EACCES);
    return {};
}

Cause LookUpForReading(int folder, const std::string& name, uid_t user, struct stat& status) {
    const auto lookUp = [&](int flags) {
        return RetryOnInterrupt(
            [&] { return sys::System().statAt(folder, name.c_str(), &status, flags); });
    };
    if (lookUp(AT_SYMLINK_NOFOLLOW) != 0)
        return Cause::System(errno);
    if (S_ISLNK(status.st_mode)) {
        struct stat link = status, folderStatus;
        if (sys::System().statAt(folder, ".", &folderStatus, 0) != 0)
            return Cause::System(errno);
        if (!MayFollow(link, folderStatus, user))
            return Cause::ForeignLink();
        if (lookUp(0) != 0)
            return Cause::System(errno);
    }
    if (!S_ISREG(status.st_mode))
        return NotRegularCause(status.st_mode);
    // The owner's read bit is the whole answer for its owner (an access
    // control list does not narrow it); anyone else asks the system.
    const bool ownerMayRead = status.st_uid == user && (status.st_mode & S_IRUSR) != 0;
    if (!ownerMayRead && sys::System().access(folder, name.c_str(), R_OK) != 0)
        return Cause::System(errno);
    return {};
}

bool Preallocate(int fd, std::int64_t length) {
    return RetryOnInterrupt([&] {
               return sys::System().fallocate(fd, FALLOC_FL_KEEP_SIZE, 0,
                                              static_cast<off_t>(length));
           }) == 0;
}

bool StartWriting(int fd) {
    return RetryOnInterrupt([&] { return sys::System().startWriteback(fd); }) == 0;
}

bool TruncateTo(int fd, std::int64_t length) {
    return RetryOnInterrupt(
               [&] { return sys::System().ftruncate(fd, static_cast<off_t>(length)); }) == 0;
}

File OpenFolderForNames(const std::string& path) {
    return File(OpenRetrying(AT_FDCWD, path.empty() ? "." : path.c_str(),
                             O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
}

File OpenFolderForReading(int folder) {
    return File(OpenRetrying(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
}

ssize_t ReadSome(int fd, void* buffer, std::size_t count) {
    return TransferRetry{fd}([&] { return sys::System().read(fd, buffer, count); });
}

ssize_t ReadSomeAt(int fd, void* buffer, std::size_t count, off_t offset) {
    return TransferRetry{fd}([&] { return sys::System().readAt(fd, buffer, count, offset); });
}

} // namespace partwright
