/*
 * Answers from status and access calls, with nothing opened, whether a name may be read or written
 * over. The read check takes the name's own status first, judges a link against its folder, and
 * only then looks at the target, on which the later checks rest.
 */
#include "files/LookUp.h"

#include "files/OpenedFile.h"
#include "files/System.h"
#include "files/TrustedLinks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace partwright {

Result<void> MayWriteOver(int folder, const std::string& name) {
    struct stat status;
    if (sys::StatAt(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode))
        return {};
    if (MarkedReadOnly(status))
        return Unexpected(Cause::System(EACCES));
    // Only EACCES refuses; another error, such as ENOENT for a file gone since, passes.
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
        // Overwrites status with the target's, hence the copy of the link's above; a dangling link
        // ends here with ENOENT.
        if (lookUp(0) != 0)
            return SystemFailure();
    }
    if (!S_ISREG(status.st_mode))
        return Unexpected(NotRegularCause(status.st_mode));
    // The owner's read bit is the whole answer for its owner (an access
    // control list does not narrow it); anyone else asks the system.
    const bool ownerMayRead = status.st_uid == user && (status.st_mode & S_IRUSR) != 0;
    // The user's own file of mode 0400 skips this call; with mode 0040 the system decides.
    if (!ownerMayRead && sys::Access(folder, name.c_str(), R_OK) != 0)
        return SystemFailure();
    return status;
}

} // namespace partwright
