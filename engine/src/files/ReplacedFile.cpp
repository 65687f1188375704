#include "files/ReplacedFile.h"

#include "files/LookUp.h"
#include "files/OpenedFile.h"
#include "files/System.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

namespace partwright {

namespace {

constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;

// File capabilities give whatever runs the file a privilege: the kernel
// drops them whenever a file is written, and new bytes never take them over.
constexpr std::string_view kCapability = "security.capability";
// The access ACL: rights of named users and groups, left out where the new
// file keeps rights for its owner alone.
constexpr std::string_view kAccessAcl = "system.posix_acl_access";

// In a sticky folder (such as /tmp) only a name's owner, the folder's owner
// and root may rename over it; and, as the kernel refuses to open another's
// file there for writing (fs.protected_regular) even to root, a regular file
// that neither we nor the folder's owner own is not ours to replace.
bool StickyFolderForbids(int folder, const struct stat& entry) {
    struct stat status;
    if (sys::Fstat(folder, &status) != 0 || (status.st_mode & S_ISVTX) == 0)
        return false;
    const uid_t user = ::geteuid();
    if (entry.st_uid == user)
        return false;
    const bool renameRefused = user != 0 && status.st_uid != user;
    const bool planted = S_ISREG(entry.st_mode) && entry.st_uid != status.st_uid;
    return renameRefused || planted;
}

// What the inode's flags forbid: not even root may rename over an immutable
// file, nor over an append-only one, whose bytes may only grow.
Result<void> NotMarked(int fd) {
    int flags = 0;
    if (sys::GetInodeFlags(fd, &flags) != 0)
        return {}; // a file system without such flags
    if ((flags & FS_IMMUTABLE_FL) != 0)
        return Unexpected(Cause::Immutable());
    if ((flags & FS_APPEND_FL) != 0)
        return Unexpected(Cause::AppendOnly());
    return {};
}

// All of a file's extended attribute names, each ended by a NUL.
std::vector<char> AttributeNames(int fd) {
    for (;;) {
        const ssize_t size = sys::ListAttributes(fd, nullptr, 0);
        if (size <= 0)
            return {};
        std::vector<char> names(static_cast<std::size_t>(size));
        const ssize_t got = sys::ListAttributes(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            return names;
        }
        if (errno != ERANGE) // grown since it was asked: ask again
            return {};
    }
}

void CopyAttributes(int from, int to, bool withAcl) {
    const std::vector<char> names = AttributeNames(from);
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        at += std::string_view(name).size() + 1;
        if (name == kCapability || (!withAcl && name == kAccessAcl))
            continue;
        const ssize_t size = sys::GetAttribute(from, name, nullptr, 0);
        if (size < 0)
            continue;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = sys::GetAttribute(from, name, value.data(), value.size());
        if (got >= 0)
            static_cast<void>(
                sys::SetAttribute(to, name, value.data(), static_cast<std::size_t>(got)));
    }
}

// Opens the old file to look at it and, later, lock it. A file we may write
// but not read (mode 0200) is opened for writing, which changes nothing in
// it either. Gives no file, errno ENOENT, when it has gone.
File OpenOld(int folder, const char* name) {
    int fd = sys::Open(folder, name, O_RDONLY | kOpenFlags, 0);
    if (fd < 0 && errno == EACCES)
        fd = sys::Open(folder, name, O_WRONLY | kOpenFlags, 0);
    return File(fd);
}

} // namespace

Result<void> ReplacedFile::LookAt(const Place& target, const FileIdentity& mainFile) {
    if (!target.FolderIsOpen())
        return Unexpected(target.FolderCause());
    const int folder = target.Folder();
    const char* name = target.Name().c_str();
    struct stat status;
    if (sys::StatAt(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(status.st_mode))
            return Unexpected(Cause::System(EISDIR));
        if (S_ISREG(status.st_mode)) {
            if (FileIdentity::Of(status) == mainFile)
                return Unexpected(Cause::IsTheMainFile());
            if (const auto writable = MayWriteOver(folder, target.Name()); !writable)
                return writable;
            File old = OpenOld(folder, name);
            if (!old.IsOpen() && errno != ENOENT)
                return SystemFailure();
            // What is decided on is the file that was opened, not the name.
            if (old.IsOpen()) {
                if (sys::Fstat(old.Fd(), &status) != 0)
                    return SystemFailure();
                if (!S_ISREG(status.st_mode))
                    return Unexpected(Cause::NotRegular());
                if (const auto unmarked = NotMarked(old.Fd()); !unmarked)
                    return unmarked;
                m_status = status;
                m_exists = true;
                m_file = std::move(old);
                // Only root gives a file away.
                if (::geteuid() == 0 && m_status.st_uid != 0)
                    m_owner.emplace(m_status.st_uid);
            }
        }
        if (StickyFolderForbids(folder, status))
            return Unexpected(Cause::System(EPERM));
    } else if (errno != ENOENT) {
        return SystemFailure();
    }
    if (sys::Access(folder, ".", W_OK | X_OK) != 0)
        return SystemFailure();
    return {};
}

std::uint64_t ReplacedFile::OtherNames() const noexcept {
    return m_exists && m_status.st_nlink > 1 ? m_status.st_nlink - 1 : 0;
}

Result<void> ReplacedFile::Hold() {
    if (!m_file.IsOpen())
        return {};
    const auto locked = LockFile(m_file.Fd(), Sharing::None);
    if (locked)
        return {};
    // A file system that keeps no locks has none of another process to
    // honour either.
    const Cause& cause = locked.error();
    if (!cause.Is(ENOLCK) && !cause.Is(EOPNOTSUPP) && !cause.Is(ENOSYS))
        return locked;
    return {};
}

void ReplacedFile::Takes(int fd) {
    if (m_owner && m_ownerMayRead)
        m_ownerMayRead = m_owner->MayRead(fd);
}

Result<void> ReplacedFile::PassOn(int fd) {
    if (!m_exists)
        return {};
    const bool keep = m_owner && !m_ownerMayRead;
    if (keep) {
        m_keptFrom = m_status.st_uid;
    } else if (sys::Fchown(fd, m_status.st_uid, m_status.st_gid) != 0) {
        // Only root may give a file away; a group of ours, anyone. Where
        // neither is allowed the new file stays ours, as any new file would.
        static_cast<void>(sys::Fchown(fd, static_cast<uid_t>(-1), m_status.st_gid));
    }
    const mode_t mode = m_status.st_mode & (keep ? S_IRWXU : 0777);
    if (sys::Fchmod(fd, mode) != 0)
        return SystemFailure();
    CopyAttributes(m_file.Fd(), fd, !keep);
    return {};
}

} // namespace partwright
