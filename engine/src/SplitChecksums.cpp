/*
 * Hashes the segments of a split on worker threads while the split goes on, and adds their digests
 * to the checksum list in segment order. Futures queue at the back and are taken from the front,
 * so workers may finish in any order. SegmentDone expects 1, 2, 3 and so on; SegmentsDone must
 * then empty the queue before Finish adds the main file and commits.
 */
#include "SplitChecksums.h"

#include "ChecksumVerifier.h"
#include "Retry.h"
#include "System.h"

#include <partwright/ChecksumList.h>
#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Paths.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace partwright {

namespace {

// Enough hashes given out that no worker waits for the split, few enough
// that a split never runs far ahead of its hashing.
constexpr unsigned kQueuedPerWorker = 2;

} // namespace

namespace texts {

std::string ForeignList(const std::string& listPath, const std::string& problem) {
    return "The file \"" + FullPath(listPath) + "\" is not a checksum list of this set (" +
           problem + "), and a new list would replace it.  Move it away and try again.";
}

} // namespace texts

std::string SplitChecksums::Refusal(const Place& base) {
    const Place list(ChecksumListName(base.Path()));
    struct stat status;
    // Only a name that is too long is settled here; any other outcome is left to LookAtList.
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

SplitChecksums::SplitChecksums(const Place& base, mode_t mode)
    : m_base(base), m_writer(base.Path(), mode), m_pool(UsefulWorkers(kMostHashWorkers)) {}

void SplitChecksums::SegmentDone(std::int32_t number) {
    // With 4 workers, the ninth call finds 8 hashes queued and first waits for the oldest, whose
    // failure it may throw.
    if (m_hashes.size() >= std::size_t{m_pool.Size()} * kQueuedPerWorker)
        TakeOldest();
    // The task refers to m_base itself, which must outlive it; the name is its own copy.
    m_hashes.push_back(
        m_pool.Submit([&base = m_base, name = SegmentFileName(m_base.Name(), number)] {
            return HashFile(base.Folder(), name);
        }));
}

void SplitChecksums::TakeOldest() {
    std::future<HashedFile> oldest = std::move(m_hashes.front());
    m_hashes.pop_front();
    const HashedFile hashed = oldest.get();
    // Counted before the check, so that a failure of the first hash names segment 1.
    ++m_taken;
    if (!hashed)
        throw EFOpenError(SegmentFileName(m_base.Path(), m_taken), hashed.cause);
    m_writer.AddSegment(hashed.digest);
}

void SplitChecksums::SegmentsDone() {
    while (!m_hashes.empty())
        TakeOldest();
}

void SplitChecksums::Finish(bool durable) {
    const std::string mainFileName = MainFileName(m_base.Name());
    try {
        const HashedFile mainFile = HashFile(m_base.Folder(), mainFileName);
        if (!mainFile)
            throw EFOpenError(MainFileName(m_base.Path()), mainFile.cause);
        m_writer.AddMainFile(mainFile.digest);
        m_writer.Commit(durable);
    } catch (...) {
        // The result is ignored, so that the caller gets the failure that led here.
        sys::System().unlink(m_base.Folder(), mainFileName.c_str());
        throw;
    }
}

} // namespace partwright
