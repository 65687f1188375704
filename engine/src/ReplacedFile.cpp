#include "ReplacedFile.h"

#include "System.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

namespace partwright {

namespace {

constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;

// In a sticky folder (such as /tmp) only a name's owner, the folder's owner
// and root may rename over it.
bool StickyFolderForbids(int folder, const struct stat& entry) {
    struct stat status;
    if (sys::System().fstat(folder, &status) != 0 || (status.st_mode & S_ISVTX) == 0)
        return false;
    const uid_t user = ::geteuid();
    return user != 0 && entry.st_uid != user && status.st_uid != user;
}

// All of a file's extended attribute names, each ended by a NUL.
std::vector<char> AttributeNames(int fd) {
    for (;;) {
        const ssize_t size = sys::System().listAttributes(fd, nullptr, 0);
        if (size <= 0)
            return {};
        std::vector<char> names(static_cast<std::size_t>(size));
        const ssize_t got = sys::System().listAttributes(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            return names;
        }
        if (errno != ERANGE) // grown since it was asked: ask again
            return {};
    }
}

void CopyAttributes(int from, int to) {
    const std::vector<char> names = AttributeNames(from);
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        at += std::string_view(name).size() + 1;
        const ssize_t size = sys::System().getAttribute(from, name, nullptr, 0);
        if (size < 0)
            continue;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = sys::System().getAttribute(from, name, value.data(), value.size());
        if (got >= 0)
            static_cast<void>(
                sys::System().setAttribute(to, name, value.data(), static_cast<std::size_t>(got)));
    }
}

} // namespace

Cause ReplacedFile::LookAt(const Place& target, const FileIdentity& mainFile) {
    if (!target.FolderIsOpen())
        return target.FolderCause();
    const int folder = target.Folder();
    const char* name = target.Name().c_str();
    struct stat status;
    if (sys::System().statAt(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(status.st_mode))
            return Cause::System(EISDIR);
        if (S_ISREG(status.st_mode)) {
            if (FileIdentity::Of(status) == mainFile)
                return Cause::IsTheMainFile();
            if (const Cause cause = WhyReadOnly(folder, target.Name()); cause.IsKnown())
                return cause;
            m_status = status;
            m_exists = true;
        }
        if (StickyFolderForbids(folder, status))
            return Cause::System(EPERM);
    } else if (errno != ENOENT) {
        return Cause::System(errno);
    }
    if (sys::System().access(folder, ".", W_OK | X_OK) != 0)
        return Cause::System(errno);
    return {};
}

std::uint64_t ReplacedFile::OtherNames() const noexcept {
    return m_exists && m_status.st_nlink > 1 ? m_status.st_nlink - 1 : 0;
}

Cause ReplacedFile::Hold(const Place& target) {
    if (!m_exists)
        return {};
    // A file we may write but not read (mode 0200) is opened for writing,
    // which changes nothing in it either.
    int fd = OpenRetrying(target.Folder(), target.Name().c_str(), O_RDONLY | kOpenFlags, 0);
    if (fd < 0 && errno == EACCES)
        fd = OpenRetrying(target.Folder(), target.Name().c_str(), O_WRONLY | kOpenFlags, 0);
    if (fd < 0)
        return errno == ENOENT ? Cause() : Cause::System(errno); // gone: nothing to hold
    File file(fd);
    const Cause cause = LockFile(file.Fd(), Sharing::None);
    // A file system that keeps no locks has none of another process to
    // honour either.
    if (cause.IsKnown() && !cause.Is(ENOLCK) && !cause.Is(EOPNOTSUPP) && !cause.Is(ENOSYS))
        return cause;
    m_file = std::move(file);
    return {};
}

Cause ReplacedFile::PassOn(int fd) const {
    if (!m_exists)
        return {};
    // Only root may give a file away; a group of ours, anyone. Where neither
    // is allowed the new file stays ours, as any new file would.
    if (sys::System().fchown(fd, m_status.st_uid, m_status.st_gid) != 0)
        static_cast<void>(sys::System().fchown(fd, static_cast<uid_t>(-1), m_status.st_gid));
    if (sys::System().fchmod(fd, m_status.st_mode & 0777) != 0)
        return Cause::System(errno);
    if (m_file.IsOpen())
        CopyAttributes(m_file.Fd(), fd);
    return {};
}

} // namespace partwright
