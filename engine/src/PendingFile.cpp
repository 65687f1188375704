/*
 * Creates a file without its final name and gives it that name by a rename once its contents are
 * written. Create prefers an unnamed file and falls back to a hidden temporary name where the
 * folder cannot have one. Commit first links an unnamed file under a hidden name, so both kinds
 * end with the same close and rename. While m_temporaryName is set, the destructor owes the folder
 * an unlink.
 */
#include "PendingFile.h"

#include "System.h"

#include <partwright/Failure.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>

namespace partwright {

namespace {

constexpr int kNameAttempts = 100;

} // namespace

// A hidden name, unlikely to be taken, short enough for any folder.
std::string TemporaryName() {
    // The counter tells apart calls that see the same clock value, from several threads too.
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    const unsigned long long mix = static_cast<unsigned long long>(now) * 0x9E3779B97F4A7C15ull ^
                                   (static_cast<unsigned long long>(::getpid()) << 20) ^
                                   counter.fetch_add(1);
    char name[40];
    // The low 48 bits make 12 digits, so the name has 28 characters and fits the buffer. A clash
    // remains possible, and callers try again on EEXIST.
    std::snprintf(name, sizeof name, ".partwright-%012llx.tmp", mix & 0xFFFFFFFFFFFFull);
    return name;
}

// EISDIR is what a kernel that does not know O_TMPFILE answers, as it sees a folder opened for
// writing.
bool MayLackUnnamedFiles(int errorNumber) {
    return errorNumber == EOPNOTSUPP || errorNumber == EISDIR || errorNumber == EINVAL;
}

// Links the unnamed file fd into folder under a new hidden name; that name,
// or "" with errno set.
std::string LinkUnderTemporaryName(int fd, int folder) {
    // linkat does not replace an existing name, so the file cannot go straight to its final one; a
    // rename has to follow.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = TemporaryName();
        int result =
            sys::System().linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW);
        // Without /proc, AT_EMPTY_PATH links the descriptor itself (it needs
        // a privilege that root has).
        if (result != 0 && errno == ENOENT)
            result = sys::System().linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH);
        if (result == 0)
            return name;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : m_place(other.m_place), m_name(std::move(other.m_name)), m_file(std::move(other.m_file)),
      m_temporaryName(std::exchange(other.m_temporaryName, {})), m_cause(other.m_cause) {}

PendingFile::~PendingFile() {
    if (!m_temporaryName.empty())
        sys::System().unlink(m_place->Folder(), m_temporaryName.c_str());
}

PendingFile PendingFile::Create(const Place& place, std::string name) {
    PendingFile pending;
    // Only the address is kept, so place must outlive the result.
    pending.m_place = &place;
    pending.m_name = std::move(name);
    if (!place.FolderIsOpen()) {
        pending.m_cause = place.FolderCause();
        return pending;
    }
    const int folderFd = place.Folder();
    // Opened without O_EXCL, which together with O_TMPFILE would forbid linking the file later.
    int fd = OpenRetrying(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0 && MayLackUnnamedFiles(errno)) {
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            std::string name = TemporaryName();
            fd = OpenRetrying(folderFd, name.c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
            if (fd >= 0) {
                pending.m_temporaryName = std::move(name);
                break;
            }
            if (errno != EEXIST)
                break;
        }
    }
    if (fd < 0) {
        pending.m_cause = Cause::System(errno);
        return pending;
    }
    pending.m_file = File(fd);
    if (RetryOnInterrupt([&] { return sys::System().flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
        pending.m_cause = Cause::System(errno);
        // Closes the file, so that IsOpen() reports the failure; a temporary name stays set for
        // the destructor to remove.
        pending.m_file = File();
    }
    return pending;
}

Cause PendingFile::Commit() {
    const int folder = m_place->Folder();
    if (m_temporaryName.empty()) {
        // Kept in the member at once, so that a failed close or rename below still has the name
        // removed.
        m_temporaryName = LinkUnderTemporaryName(m_file.Fd(), folder);
        if (m_temporaryName.empty())
            return Cause::System(errno);
    }
    // A failed close may mean lost data: the file must not take the name.
    if (const int closeError = m_file.Close(); closeError != 0)
        return Cause::System(closeError);
    if (sys::System().rename(folder, m_temporaryName.c_str(), folder, m_name.c_str()) != 0)
        return Cause::System(errno);
    // The name is gone after the rename; cleared, the destructor has nothing to unlink.
    m_temporaryName.clear();
    return {};
}

void PendingFile::Commit(const std::string& path, bool durable) {
    // Must precede Commit(), which closes the descriptor.
    if (durable && sys::System().fsync(Fd()) != 0)
        throw EWriteError(Cause::System(errno));
    if (const Cause cause = Commit(); cause.IsKnown())
        throw EFCreateError(path, cause);
    if (durable) {
        const File folder = OpenFolderForReading(m_place->Folder());
        if (!folder.IsOpen() || sys::System().fsync(folder.Fd()) != 0)
            throw EWriteError(Cause::System(errno));
    }
}

} // namespace partwright
