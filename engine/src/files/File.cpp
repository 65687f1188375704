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

// Checks that file is a regular file and locks it; closes it on failure.
// O_NONBLOCK stays (see TransferRetry).
Result<OpenedFile> FinishOpen(File file, Sharing sharing) {
    struct stat status;
    if (sys::Fstat(file.Fd(), &status) != 0)
        return SystemFailure();
    if (!S_ISREG(status.st_mode))
        return Unexpected(NotRegularCause(status.st_mode));
    if (const auto locked = LockFile(file.Fd(), sharing); !locked)
        return Unexpected(locked.error());
    return OpenedFile{
        .file = std::move(file), .size = status.st_size, .identity = FileIdentity::Of(status)};
}

// A socket's name cannot be opened at all (ENXIO); say plainly what it is.
Cause OpenFailureCause(int folder, const std::string& path, int errorNumber) {
    struct stat status;
    if (errorNumber == ENXIO &&
        sys::StatAt(folder, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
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

Result<OpenedFile> OpenForReading(const std::string& path, Sharing sharing, Links links) {
    return OpenForReading(AT_FDCWD, path, sharing, links);
}

Result<OpenedFile> OpenForReading(int folder, const std::string& name, Sharing sharing,
                                  Links links) {
    if (links == Links::Trusted) {
        auto file = OpenFollowingTrustedLinks(folder, name, O_RDONLY | kOpenFlags);
        if (file)
            return FinishOpen(std::move(*file), sharing);
        if (file.error().Kind() != CauseKind::System)
            return Unexpected(file.error());
        return Unexpected(OpenFailureCause(folder, name, file.error().ErrorNumber()));
    }
    const int fd = sys::Open(folder, name.c_str(), O_RDONLY | kOpenFlags, 0);
    if (fd < 0)
        return Unexpected(OpenFailureCause(folder, name, errno));
    return FinishOpen(File(fd), sharing);
}

Result<void> LockFile(int fd, Sharing sharing) {
    if (sharing == Sharing::Unlocked)
        return {};
    const int lock = (sharing == Sharing::None ? LOCK_EX : LOCK_SH) | LOCK_NB;
    if (sys::Flock(fd, lock) == 0)
        return {};
    if (errno == EWOULDBLOCK)
        return Unexpected(Cause::InUse());
    return SystemFailure();
}

Result<void> MayWriteOver(int folder, const std::string& name) {
    struct stat status;
    if (sys::StatAt(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode))
        return {};
    if (MarkedReadOnly(status))
        return Unexpected(Cause::System(EACCES));
    if (sys::Access(folder, name.c_str(), W_OK) != 0 && errno == EACCES)
        return Unexpected(Cause::System(EACCES));
    return {};
}

Result<struct stat> LookUpForReading(int folder, const std::string& name, uid_t user) {
    struct stat status;
    const auto lookUp = [&](int flags) {
        return sys::StatAt(folder, name.c_str(), &status, flags);
    };
    if (lookUp(AT_SYMLINK_NOFOLLOW) != 0)
        return SystemFailure();
    if (S_ISLNK(status.st_mode)) {
        struct stat link = status, folderStatus;
        if (sys::StatAt(folder, ".", &folderStatus, 0) != 0)
            return SystemFailure();
        if (!MayFollow(link, folderStatus, user))
            return Unexpected(Cause::ForeignLink());
        if (lookUp(0) != 0)
            return SystemFailure();
    }
    if (!S_ISREG(status.st_mode))
        return Unexpected(NotRegularCause(status.st_mode));
    // The owner's read bit is the whole answer for its owner (an access
    // control list does not narrow it); anyone else asks the system.
    const bool ownerMayRead = status.st_uid == user && (status.st_mode & S_IRUSR) != 0;
    if (!ownerMayRead && sys::Access(folder, name.c_str(), R_OK) != 0)
        return SystemFailure();
    return status;
}

bool Preallocate(int fd, std::int64_t length) {
    return sys::Fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) == 0;
}

bool StartWriting(int fd) {
    return sys::StartWriteback(fd) == 0;
}

Result<void> TruncateTo(int fd, std::int64_t length) {
    if (sys::Ftruncate(fd, static_cast<off_t>(length)) != 0)
        return SystemFailure();
    return {};
}

namespace {

Result<File> OpenedFolder(int fd) {
    if (fd < 0)
        return SystemFailure();
    return File(fd);
}

} // namespace

Result<File> OpenFolderForNames(const std::string& path) {
    return OpenedFolder(sys::Open(AT_FDCWD, path.empty() ? "." : path.c_str(),
                                  O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
}

Result<File> OpenFolderForReading(int folder) {
    return OpenedFolder(sys::Open(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
}

ssize_t ReadSome(int fd, void* buffer, std::size_t count) {
    TransferRetry retry{fd};
    return sys::Read(retry, fd, buffer, count);
}

ssize_t ReadSomeAt(int fd, void* buffer, std::size_t count, off_t offset) {
    TransferRetry retry{fd};
    return sys::ReadAt(retry, fd, buffer, count, offset);
}

} // namespace partwright
