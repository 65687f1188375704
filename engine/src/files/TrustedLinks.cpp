#include "files/TrustedLinks.h"

#include "files/File.h"
#include "files/System.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

namespace partwright {

namespace {

// As many links as the kernel follows in one lookup.
constexpr int kMostLinks = 40;

} // namespace

Result<File> OpenFollowingTrustedLinks(int folder, const std::string& name, int flags) {
    const uid_t user = ::geteuid();
    File linkFolder; // the folder of the link being followed, once we are past the first
    int at = folder;
    std::string path = name;
    for (int links = 0;; ++links) {
        const int fd = sys::Open(at, path.c_str(), flags | O_NOFOLLOW, 0);
        if (fd >= 0)
            return File(fd);
        if (errno != ELOOP)
            return SystemFailure();
        if (links == kMostLinks)
            return Unexpected(Cause::System(ELOOP));
        // The last part is a link. Its folder is opened first and the link
        // looked up in it, so that the folder judged is the link's own.
        const std::string_view whole = path;
        const std::size_t slash = whole.rfind('/');
        File parent;
        std::string last = path;
        if (slash != std::string_view::npos) {
            const std::string folderPart = slash == 0 ? "/" : path.substr(0, slash);
            parent = File(sys::Open(at, folderPart.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
            if (!parent.IsOpen())
                return SystemFailure();
            last = path.substr(slash + 1);
        }
        const int linkAt = parent.IsOpen() ? parent.Fd() : at;
        const File link(sys::Open(linkAt, last.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0));
        struct stat linkStatus, folderStatus;
        if (!link.IsOpen() || sys::Fstat(link.Fd(), &linkStatus) != 0)
            return SystemFailure();
        if (!S_ISLNK(linkStatus.st_mode)) // a loop in the folder parts
            return Unexpected(Cause::System(ELOOP));
        const int folderResult = linkAt == AT_FDCWD ? sys::StatAt(AT_FDCWD, ".", &folderStatus, 0)
                                                    : sys::Fstat(linkAt, &folderStatus);
        if (folderResult != 0)
            return SystemFailure();
        if (!MayFollow(linkStatus, folderStatus, user))
            return Unexpected(Cause::ForeignLink());
        char target[PATH_MAX];
        const ssize_t length = sys::ReadLink(link.Fd(), target, sizeof target);
        if (length < 0)
            return SystemFailure();
        if (static_cast<std::size_t>(length) == sizeof target)
            return Unexpected(Cause::System(ENAMETOOLONG));
        path.assign(target, static_cast<std::size_t>(length));
        // A relative target starts from the link's folder.
        if (parent.IsOpen()) {
            linkFolder = std::move(parent);
            at = linkFolder.Fd();
        }
    }
}

} // namespace partwright
