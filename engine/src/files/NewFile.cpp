#include "files/NewFile.h"

#include "files/LookUp.h"
#include "files/OpenedFile.h"
#include "files/PendingFile.h"
#include "files/System.h"

#include <partwright/Failure.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace partwright {

namespace {

constexpr int kNameAttempts = 100;
constexpr int kLookFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The unnamed file fd linked to name in folder.
int LinkUnnamed(int fd, int folder, const std::string& name) {
    if (sys::Linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0)
        return 0;
    if (errno == EEXIST)
        return -1;
    // Older kernels let only a privileged process link a descriptor itself;
    // its name under /proc is open to everyone.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return sys::Linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW);
}

} // namespace

FolderRules FolderRules::Of(int folder) {
    FolderRules rules;
    rules.user = ::geteuid();
    struct stat status;
    const int result =
        folder == AT_FDCWD ? sys::StatAt(AT_FDCWD, ".", &status, 0) : sys::Fstat(folder, &status);
    if (result == 0) {
        rules.owner = status.st_uid;
        rules.sticky = (status.st_mode & S_ISVTX) != 0;
        rules.othersMayWrite = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    }
    // A folder that cannot be looked at protects nothing: making a file in
    // it fails for the same reason.
    return rules;
}

Result<void> KeepOnlyModeBits(int fd, mode_t mode) {
    struct stat status;
    if (sys::Fstat(fd, &status) != 0)
        return SystemFailure();
    const mode_t bits = status.st_mode & 0777;
    if ((bits & ~mode) != 0 && sys::Fchmod(fd, bits & mode) != 0)
        return SystemFailure();
    return {};
}

bool FolderRules::Protects(const struct stat& file) const noexcept {
    return sticky && othersMayWrite && S_ISREG(file.st_mode) && file.st_uid != user &&
           file.st_uid != owner;
}

AtName LookAtName(int folder, const std::string& name, const FolderRules& rules) {
    AtName at;
    struct stat status;
    if (sys::StatAt(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            at.free = true;
        else
            at.refusal = Cause::System(errno);
        return at;
    }
    if (S_ISLNK(status.st_mode))
        return at;
    if (!S_ISREG(status.st_mode)) {
        at.refusal = NotRegularCause(status.st_mode);
        return at;
    }
    if (rules.Protects(status)) {
        at.refusal = Cause::System(EACCES);
        return at;
    }
    // Opened for writing, as writing into it would be, so that the system
    // refuses what it would refuse then; nothing is written.
    File held(sys::Open(folder, name.c_str(), kLookFlags, 0));
    if (!held.IsOpen()) {
        if (errno == ENOENT)
            at.free = true;
        else if (errno != ELOOP) // a link put in its place is replaced
            at.refusal = Cause::System(errno);
        return at;
    }
    if (sys::Fstat(held.Fd(), &status) != 0) {
        at.refusal = Cause::System(errno);
        return at;
    }
    if (!S_ISREG(status.st_mode)) {
        at.refusal = NotRegularCause(status.st_mode);
    } else if (rules.Protects(status) || MarkedReadOnly(status)) {
        // Root may write a file with no write bit; the mark holds all the same.
        at.refusal = Cause::System(EACCES);
    } else if (const auto locked = LockFile(held.Fd(), Sharing::None); !locked) {
        at.refusal = locked.error();
    }
    return at;
}

NewFile::NewFile(NewFile&& other) noexcept
    : m_folder(other.m_folder), m_file(std::move(other.m_file)),
      m_temporaryName(std::exchange(other.m_temporaryName, {})) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        NewFile gone(std::move(*this));
        m_folder = other.m_folder;
        m_file = std::move(other.m_file);
        m_temporaryName = std::exchange(other.m_temporaryName, {});
    }
    return *this;
}

NewFile::~NewFile() {
    if (!m_temporaryName.empty())
        sys::Unlink(m_folder, m_temporaryName.c_str());
}

NewFile NewFile::Create(int folder, mode_t mode, Cause& why) {
    NewFile file;
    file.m_folder = folder;
    mode &= 0777;
    // Not blocking, as every file the engine opens: the one retry rule then
    // holds for all alike.
    int fd = sys::Open(folder, ".", O_TMPFILE | O_RDWR | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0 && MayLackUnnamedFiles(errno)) {
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            std::string name = RandomTemporaryName();
            fd = sys::Open(
                folder, name.c_str(),
                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
            if (fd >= 0) {
                file.m_temporaryName = std::move(name);
                break;
            }
            if (errno != EEXIST)
                break;
        }
    }
    if (fd < 0)
        why = Cause::System(errno);
    else
        file.m_file = File(fd);
    return file;
}

NewFile::Named NewFile::TakeName(const std::string& name, const AtName& at) {
    const auto failed = [this](Named named, int errorNumber) {
        m_why = Cause::System(errorNumber);
        return named;
    };
    // An unnamed file replaces an old one by taking its name once the old
    // one has none: one call fewer than a link under a hidden name and a
    // rename, and ext4 starts writing a file out when it is renamed over
    // another (a split over a set of 1 KB segments took twice as long that
    // way). Until then no segment has that name: the earlier set lost its
    // main file before its first segment was replaced.
    const bool replacing = !at.free && m_temporaryName.empty();
    if (replacing && sys::Unlink(m_folder, name.c_str()) != 0 && errno != ENOENT)
        return failed(Named::No, errno);
    if (at.free || replacing) {
        const int linked = m_temporaryName.empty() ? LinkUnnamed(m_file.Fd(), m_folder, name)
                                                   : sys::Linkat(m_folder, m_temporaryName.c_str(),
                                                                 m_folder, name.c_str(), 0);
        if (linked != 0)
            return errno == EEXIST ? Named::Taken : failed(Named::No, errno);
        // A failed close may mean lost data: the name goes again.
        if (const auto closed = m_file.Close(); !closed) {
            sys::Unlink(m_folder, name.c_str());
            return failed(Named::LostData, closed.error().ErrorNumber());
        }
        if (!m_temporaryName.empty())
            sys::Unlink(m_folder, std::exchange(m_temporaryName, {}).c_str());
        return Named::Yes;
    }
    if (const auto closed = m_file.Close(); !closed)
        return failed(Named::LostData, closed.error().ErrorNumber());
    if (sys::Rename(m_folder, m_temporaryName.c_str(), m_folder, name.c_str()) != 0)
        return failed(Named::No, errno);
    m_temporaryName.clear();
    return Named::Yes;
}

namespace {

// How often a free name that another process took in between is looked at
// again before its taker's file is replaced.
constexpr int kNamingAttempts = 3;

} // namespace

void GiveName(NewFile& file, int folder, const std::string& name, const std::string& path,
              const FolderRules& rules) {
    for (int attempt = 1;; ++attempt) {
        const AtName at = LookAtName(folder, name, rules);
        if (at.refusal.IsKnown())
            throw EFCreateError(path, at.refusal);
        switch (file.TakeName(name, at)) {
        case NewFile::Named::Yes:
            return;
        case NewFile::Named::Taken:
            if (attempt < kNamingAttempts)
                continue;
            throw EFCreateError(path, EEXIST);
        case NewFile::Named::LostData:
            throw EWriteError(path, file.Why());
        case NewFile::Named::No:
            throw EFCreateError(path, file.Why());
        }
    }
}

} // namespace partwright
