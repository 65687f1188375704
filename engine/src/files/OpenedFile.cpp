/*
 * Opens files for reading and hands them back checked and locked as asked. Both ways of opening,
 * with links followed freely or only where trusted, end in FinishOpen. It judges the descriptor
 * and not the name, so a name that changes after the open cannot alter the answer. The lock then
 * lasts as long as the open file does.
 */
#include "files/OpenedFile.h"

#include "files/System.h"
#include "files/TrustedLinks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

namespace partwright {

namespace {

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer; O_NOCTTY keeps a terminal from
// becoming our controlling one.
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
    // The name is looked at without following it, and a link is not regular either, so a link to a
    // socket gives the same cause. If this look fails, ENXIO stands.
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

Result<OpenedFile> OpenForReading(const std::string& path, Sharing sharing, Links links) {
    return OpenForReading(AT_FDCWD, path, sharing, links);
}

Result<OpenedFile> OpenForReading(int folder, const std::string& name, Sharing sharing,
                                  Links links) {
    if (links == Links::Trusted) {
        auto file = OpenFollowingTrustedLinks(folder, name, O_RDONLY | kOpenFlags);
        if (file)
            return FinishOpen(std::move(*file), sharing);
        // Only a system error has an errno to explain further; a cause of another kind passes on
        // unchanged.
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
    // With LOCK_NB a conflict returns at once: None against a reader's shared lock gives
    // EWOULDBLOCK, and so InUse, not a wait.
    const int lock = (sharing == Sharing::None ? LOCK_EX : LOCK_SH) | LOCK_NB;
    if (sys::Flock(fd, lock) == 0)
        return {};
    if (errno == EWOULDBLOCK)
        return Unexpected(Cause::InUse());
    return SystemFailure();
}

} // namespace partwright
