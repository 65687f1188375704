/*
 * Hashes a split's finished segments and recovery files on workers, and passes the digests to the
 * list's writer in the order the files were given out. Files go in through one queue, and the
 * oldest result is taken from it either to make room for another or when the queue is drained at
 * the end. The main file is hashed last and directly, just before the list is committed, so the
 * queue must be drained before that.
 */
#include "split/SplitChecksums.h"

#include "files/System.h"
#include "format/ChecksumListAtName.h"
#include "hashing/ChecksumVerifier.h"
#include "work/Shortage.h"

#include <partwright/Failure.h>
#include <partwright/Paths.h>
#include <partwright/SetNames.h>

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
    const std::string listPath = ChecksumListName(base.Path());
    struct stat status;
    // Only a name too long for the folder is settled here. Other failures, such as nothing being
    // at that name, pass on to LookAtList.
    if (sys::StatAt(base.Folder(), ChecksumListName(base.Name()).c_str(), &status,
                    AT_SYMLINK_NOFOLLOW) != 0 &&
        errno == ENAMETOOLONG)
        throw EFCreateError(listPath, ENAMETOOLONG);
    std::string problem;
    if (LookAtList(base, problem) == ListAtName::Foreign)
        return texts::ForeignList(listPath, problem);
    return {};
}

SplitChecksums::SplitChecksums(const Place& base, const std::atomic<bool>* stop, mode_t mode)
    // Each worker holds one segment open.
    : m_base(base), m_writer(base, mode),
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
    if (!m_hashes.HasRoom())
        TakeOldest();
    // The task may run after this call has returned, so it owns the name and refers to the Place
    // itself, which must outlive the queue.
    m_hashes.Give([&base = m_base, name = std::move(name)](const StopFlags& stop, bool alone) {
        return HashFileAsTask(base.Folder(), name, stop, alone);
    });
}

void SplitChecksums::TakeOldest() {
    const Result<HashedFile> hashed = m_hashes.TakeNext();
    ++m_taken;
    // Results come back in the order given, so the count alone tells the kind: after 3 segments,
    // the fourth result is recovery file 4 - 3 = 1. This holds only while every segment is given
    // out before the first recovery file.
    const bool segment = m_taken <= m_segments;
    if (!hashed)
        throw EFOpenError(segment ? SegmentFileName(m_base.Path(), m_taken)
                                  : RecoveryFileName(m_base.Path(), m_taken - m_segments),
                          hashed.error());
    if (segment)
        m_writer.AddSegment(hashed->digest);
    else
        m_writer.AddRecoveryFile(hashed->digest);
}

void SplitChecksums::SegmentsDone() {
    while (!m_hashes.Empty())
        TakeOldest();
}

void SplitChecksums::Finish(bool durable) {
    const std::string mainFileName = MainFileName(m_base.Name());
    try {
        const auto mainFile = HashFile(m_base.Folder(), mainFileName, {});
        if (!mainFile)
            throw EFOpenError(MainFileName(m_base.Path()), mainFile.error());
        m_writer.AddMainFile(mainFile->digest);
        m_writer.Commit(durable);
    } catch (...) {
        // Reached also when hashing the main file fails. The result of the removal is ignored, so
        // that the first failure is the one rethrown.
        sys::Unlink(m_base.Folder(), mainFileName.c_str());
        throw;
    }
}

} // namespace partwright
