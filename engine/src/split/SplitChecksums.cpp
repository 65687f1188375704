#include "split/SplitChecksums.h"

#include "format/ChecksumListAtName.h"

#include "hashing/ChecksumVerifier.h"
#include "files/Retry.h"
#include "files/System.h"

#include <partwright/ChecksumListName.h>
#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Paths.h>
#include <partwright/RecoveryFiles.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace partwright {

namespace texts {

std::string ForeignList(const std::string& listPath, const std::string& problem) {
    return "The file \"" + FullPath(listPath) + "\" is not a checksum list of this set (" +
           problem + "), and a new list would replace it.  Move it away and try again.";
}

} // namespace texts

std::string SplitChecksums::Refusal(const Place& base) {
    const Place list(ChecksumListName(base.Path()));
    struct stat status;
    if (RetryOnInterrupt([&] {
            return sys::System().statAt(list.Folder(), list.Name().c_str(), &status,
                                        AT_SYMLINK_NOFOLLOW);
        }) != 0 &&
        errno == ENAMETOOLONG)
        throw EFCreateError(list.Path(), ENAMETOOLONG);
    std::string problem;
    if (LookAtList(list, base.Name(), problem) == ListAtName::Foreign)
        return texts::ForeignList(list.Path(), problem);
    return {};
}

SplitChecksums::SplitChecksums(const Place& base, const std::atomic<bool>* stop, mode_t mode)
    // Each worker holds one segment open.
    : m_base(base), m_writer(base.Path(), mode),
      m_hashes(WorkersWithin(UsefulWorkers(kMostHashWorkers), 1), stop) {}

void SplitChecksums::SegmentDone(std::int32_t number) {
    ++m_segments;
    GiveHash(SegmentFileName(m_base.Name(), number));
}

void SplitChecksums::RecoveryFileDone(std::int32_t number) {
    GiveHash(RecoveryFileName(m_base.Name(), number));
}

void SplitChecksums::GiveHash(std::string name) {
    // Few enough given out that a split never runs far ahead of its hashing.
    if (m_hashes.Full())
        TakeOldest();
    m_hashes.Give([&base = m_base, name = std::move(name)](const StopFlags& stop, bool alone) {
        HashedFile hashed = HashFile(base.Folder(), name, stop);
        if (IsShortage(hashed.cause) && !alone)
            throw ShortOfResources();
        return hashed;
    });
}

void SplitChecksums::TakeOldest() {
    const HashedFile hashed = m_hashes.TakeNext();
    ++m_taken;
    const bool segment = m_taken <= m_segments;
    if (!hashed)
        throw EFOpenError(segment ? SegmentFileName(m_base.Path(), m_taken)
                                  : RecoveryFileName(m_base.Path(), m_taken - m_segments),
                          hashed.cause);
    if (segment)
        m_writer.AddSegment(hashed.digest);
    else
        m_writer.AddRecoveryFile(hashed.digest);
}

void SplitChecksums::SegmentsDone() {
    while (!m_hashes.Empty())
        TakeOldest();
}

void SplitChecksums::Finish(bool durable) {
    const std::string mainFileName = MainFileName(m_base.Name());
    try {
        const HashedFile mainFile = HashFile(m_base.Folder(), mainFileName, {});
        if (!mainFile)
            throw EFOpenError(MainFileName(m_base.Path()), mainFile.cause);
        m_writer.AddMainFile(mainFile.digest);
        m_writer.Commit(durable);
    } catch (...) {
        sys::System().unlink(m_base.Folder(), mainFileName.c_str());
        throw;
    }
}

} // namespace partwright
