#include "files/PendingFile.h"

#include "files/Folders.h"
#include "files/System.h"
#include "sha256/Sha256.h"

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
constexpr std::size_t kNameDigits = 12;

} // namespace

// Where the name that belongs to the final name is taken (by another run
// that holds it, or by a file that is not ours): a hidden name unlikely to
// be taken, of the same form.
std::string RandomTemporaryName() {
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    const unsigned long long mix = static_cast<unsigned long long>(now) * 0x9E3779B97F4A7C15ull ^
                                   (static_cast<unsigned long long>(::getpid()) << 20) ^
                                   counter.fetch_add(1);
    char name[40];
    std::snprintf(name, sizeof name, ".partwright-%012llx.tmp", mix & 0xFFFFFFFFFFFFull);
    return name;
}

bool MayLackUnnamedFiles(int errorNumber) {
    return errorNumber == EOPNOTSUPP || errorNumber == EISDIR || errorNumber == EINVAL;
}

namespace {

// Links the file open as fd into folder under name: 0, or -1 with errno.
int LinkAs(int fd, int folder, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int result = sys::Linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW);
    // Without /proc, AT_EMPTY_PATH links the descriptor itself (it needs
    // a privilege that root has).
    if (result != 0 && errno == ENOENT)
        return sys::Linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH);
    return result;
}

// The hidden name for finalName first, where it is free or holds only a
// left-over copy; then random ones. Calls make(name), which gives 0, or -1
// with errno; gives the name made, or "" with errno set.
template <typename Make>
std::string TakeTemporaryName(const Place& place, const std::string& finalName, Make make) {
    const std::string own = PendingFile::TemporaryNameFor(finalName);
    if (make(own) == 0)
        return own;
    if (errno != EEXIST)
        return {};
    if (PendingFile::RemoveLeftOver(place, finalName)) {
        if (make(own) == 0)
            return own;
        if (errno != EEXIST)
            return {};
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = RandomTemporaryName();
        if (make(name) == 0)
            return name;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

} // namespace

std::string PendingFile::TemporaryNameFor(const std::string& name) {
    return ".partwright-" + HexDigest(Sha256Of(name)).substr(0, kNameDigits) + ".tmp";
}

std::optional<std::string> PendingFile::RemoveLeftOver(const Place& place,
                                                       const std::string& name) {
    if (!place.FolderIsOpen())
        return std::nullopt;
    const int folder = place.Folder();
    const std::string temporary = TemporaryNameFor(name);
    const File file(sys::Open(folder, temporary.c_str(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
    struct stat status, named;
    if (!file.IsOpen() || sys::Fstat(file.Fd(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid() || status.st_nlink != 1)
        return std::nullopt;
    // A run that is still writing it holds its lock.
    if (sys::Flock(file.Fd(), LOCK_EX | LOCK_NB) != 0)
        return std::nullopt;
    if (sys::StatAt(folder, temporary.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !(FileIdentity::Of(named) == FileIdentity::Of(status)) ||
        sys::Unlink(folder, temporary.c_str()) != 0)
        return std::nullopt;
    return temporary;
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : m_place(other.m_place), m_name(std::move(other.m_name)), m_file(std::move(other.m_file)),
      m_temporaryName(std::exchange(other.m_temporaryName, {})), m_cause(other.m_cause) {}

PendingFile::~PendingFile() {
    if (!m_temporaryName.empty())
        sys::Unlink(m_place->Folder(), m_temporaryName.c_str());
}

PendingFile PendingFile::Create(const Place& place, std::string name) {
    PendingFile pending;
    pending.m_place = &place;
    pending.m_name = std::move(name);
    if (!place.FolderIsOpen()) {
        pending.m_cause = place.FolderCause();
        return pending;
    }
    const int folderFd = place.Folder();
    int fd = sys::Open(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0 && MayLackUnnamedFiles(errno)) {
        pending.m_temporaryName =
            TakeTemporaryName(place, pending.m_name, [&](const std::string& n) {
                fd = sys::Open(folderFd, n.c_str(),
                               O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
                return fd < 0 ? -1 : 0;
            });
    }
    if (fd < 0) {
        pending.m_cause = Cause::System(errno);
        return pending;
    }
    pending.m_file = File(fd);
    if (sys::Flock(fd, LOCK_EX | LOCK_NB) != 0) {
        pending.m_cause = Cause::System(errno);
        pending.m_file = File();
    }
    return pending;
}

Result<void> PendingFile::Commit() {
    const int folder = m_place->Folder();
    // Holds the file, and its lock, until it has its name: the close below
    // must come first, and a hidden name in the meantime must not look left
    // over.
    const File held(sys::Duplicate(m_file.Fd()));
    if (!held.IsOpen())
        return SystemFailure();
    // A failed close may mean lost data: the file must not take the name.
    if (const auto closed = m_file.Close(); !closed)
        return closed;
    if (m_temporaryName.empty()) {
        // Nothing has the name: the file takes it at once, and a kill at
        // any instant leaves either no file or the whole one.
        if (LinkAs(held.Fd(), folder, m_name) == 0)
            return {};
        if (errno != EEXIST)
            return SystemFailure();
        m_temporaryName = TakeTemporaryName(*m_place, m_name, [&](const std::string& name) {
            return LinkAs(held.Fd(), folder, name);
        });
        if (m_temporaryName.empty())
            return SystemFailure();
    }
    if (sys::Rename(folder, m_temporaryName.c_str(), folder, m_name.c_str()) != 0)
        return SystemFailure();
    m_temporaryName.clear();
    return {};
}

void PendingFile::Commit(const std::string& path, bool durable) {
    if (durable)
        Flush();
    if (const auto committed = Commit(); !committed)
        throw EFCreateError(path, committed.error());
    if (durable)
        FlushFolder();
}

void PendingFile::Flush() {
    if (sys::Fsync(Fd()) != 0)
        throw EWriteError(Cause::System(errno));
}

void PendingFile::FlushFolder() {
    const auto folder = OpenFolderForReading(m_place->Folder());
    if (!folder)
        throw EWriteError(folder.error());
    if (sys::Fsync(folder->Fd()) != 0)
        throw EWriteError(Cause::System(errno));
}

} // namespace partwright
