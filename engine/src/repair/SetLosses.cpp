/*
 * Finds which segments and recovery files of a set no longer match its checksum list, and what
 * describes the set for a rebuild. InspectSet drives a LossReport, which turns its callbacks into
 * entries of one SetLosses and passes them on to the caller's report. With a usable list, a second
 * reading of it supplies digests, and each recovery file is then checked against its own. The
 * order matters: that reading walks the lost segments already gathered, and recovery files join
 * the same vector only afterwards.
 */
#include "repair/SetLosses.h"

#include "files/File.h"
#include "files/OpenedFile.h"
#include "files/System.h"
#include "format/ChecksumListReader.h"
#include "hashing/ChecksumVerifier.h"
#include "hashing/FileHash.h"
#include "recovery/RecoveryReading.h"

#include <partwright/ChecksumListName.h>
#include <partwright/Failure.h>
#include <partwright/RecoveryFiles.h>
#include <partwright/SetInspection.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace partwright {

namespace {

// Gathers the segments that a set has lost, as the inspection finds them.
// Tells next, where there is one, all that it finds.
class LossReport : public SetReport {
public:
    LossReport(SetLosses& losses, SetReport* next) : m_losses(losses), m_next(next) {}

    void MainFile(const MainFileContents& contents) override {
        m_losses.contents = contents;
        if (m_next)
            m_next->MainFile(contents);
    }
    void ChecksumList(const std::string& listPath,
                      const std::optional<ChecksumListDamage>& damage) override {
        m_losses.hasList = true;
        // The first damage reported stays. It makes ListUsable false, so FindLosses stops after
        // the segments.
        if (damage && !m_losses.listDamage)
            m_losses.listDamage = damage;
        if (m_next)
            m_next->ChecksumList(listPath, damage);
    }
    void ChecksumListLeftAside(const std::string& listPath) override {
        if (m_next)
            m_next->ChecksumListLeftAside(listPath);
    }
    void MainFileChecked(const std::string& mainFilePath, ChecksumState state) override {
        if (m_next)
            m_next->MainFileChecked(mainFilePath, state);
    }
    void RecreatedFileHasOtherNames(const std::string& path, std::uint64_t otherNames) override {
        if (m_next)
            m_next->RecreatedFileHasOtherNames(path, otherNames);
    }
    void RemovedLeftOver(const std::string& path) override {
        if (m_next)
            m_next->RemovedLeftOver(path);
    }
    void Segment(const SegmentFound& segment) override {
        if (m_next)
            m_next->Segment(segment);
        // A segment in use counts neither as lost nor as whole: lostCount and the byte total stay
        // as they are.
        if (segment.state == SegmentState::InUse) {
            m_losses.inUse.push_back(segment.path);
            return;
        }
        if (segment.state == SegmentState::Unreadable) {
            Lose(segment.number, false);
            return;
        }
        // The list's word wins over the sizes: a damaged segment 1 makes
        // every other one's size look wrong.
        const bool damaged = segment.checksum == ChecksumState::NotChecked
                                 ? segment.sizeState != SizeState::Fits
                                 : segment.checksum == ChecksumState::Differs;
        if (damaged) {
            Lose(segment.number, true);
            return;
        }
        m_total += segment.size;
        // Segment 1's size serves as the segment size when FindLosses has to build a header
        // without any recovery file.
        if (segment.number == 1)
            m_losses.firstSegmentBytes = segment.size;
    }
    void Missing(std::int32_t first, std::int32_t last) override {
        if (m_next)
            m_next->Missing(first, last);
        // Counted in 64 bits, so that k can pass last even where last is the largest 32-bit
        // number.
        for (std::int64_t k = first; k <= last; ++k) {
            if (m_losses.lostCount >= kMostLostListed) {
                // The rest of the range is counted in one step. With 99,999 lost and 5 to 10
                // missing, 5 is still listed; at k = 6 the count is 100,000, and 10 - 6 + 1 = 5
                // more make 100,005.
                m_losses.lostCount += last - k + 1;
                return;
            }
            Lose(static_cast<std::int32_t>(k), false);
        }
    }

    // The bytes of the segments that are whole.
    std::int64_t WholeBytes() const { return m_total; }

private:
    void Lose(std::int32_t number, bool damaged) {
        // The count goes up even when the vector is full, so lostCount can exceed lost.size().
        if (m_losses.lostCount++ < kMostLostListed)
            m_losses.lost.push_back(LostPiece{{Piece::Kind::Segment, number}, damaged, {}});
    }

    // Belongs to FindLosses and must outlive the report.
    SetLosses& m_losses;
    SetReport* m_next;
    std::int64_t m_total = 0;
};

// The list's digests of the lost segments, and of every recovery file (by
// number - 1); the recovery files it lists.
std::int32_t ReadListedDigests(const Place& set, SetLosses& losses,
                               std::vector<std::optional<Digest>>& recovery) {
    const auto list = OpenForReading(set.Folder(), ChecksumListName(set.Name()), Sharing::Unlocked,
                                     Links::Trusted);
    if (!list)
        throw EFOpenError(ChecksumListName(set.Path()), list.error());
    ChecksumListReader reader(list->file.Fd(), set.Name(), losses.contents.segmentCount);
    auto next = losses.lost.begin();
    for (;;) {
        switch (reader.Next()) {
        case ChecksumListReader::Line::Segment:
            while (next != losses.lost.end() && next->piece.number < reader.SegmentsRead())
                ++next;
            if (next != losses.lost.end() && next->piece.number == reader.SegmentsRead())
                next->listed = reader.LineDigest();
            break;
        case ChecksumListReader::Line::Recovery: {
            const auto k = static_cast<std::size_t>(reader.RecoveryFilesRead());
            if (recovery.size() < k)
                recovery.resize(k);
            recovery[k - 1] = reader.LineDigest();
            break;
        }
        case ChecksumListReader::Line::MainFile:
            break;
        case ChecksumListReader::Line::End:
            return static_cast<std::int32_t>(reader.RecoveryFilesRead());
        case ChecksumListReader::Line::Damaged:
            // Changed since the inspection read it.
            losses.listDamage = reader.Damage();
            // A count of 0 makes FindLosses return with the segments' losses alone; digests
            // already stored stay in them.
            return 0;
        }
    }
}

// Whether recovery file number, as read, is whole and the list's.
bool RecoveryFileWhole(const Place& set, const RecoveryFileReading& reading,
                       const std::optional<RecoveryHeader>& header,
                       const std::optional<Digest>& listed, const std::atomic<bool>* stop) {
    // The cheap tests come first, so a file that fails them is never hashed. Without a header no
    // recovery file counts as whole, and neither does one whose hashing gives no result.
    if (!header || !listed || !FitsSet(reading, *header))
        return false;
    const auto hashed =
        HashFile(set.Folder(), RecoveryFileName(set.Name(), reading.number), StopFlags(stop));
    return hashed && hashed->digest == *listed;
}

} // namespace

std::vector<Piece> SetLosses::Pieces() const {
    // Keeps the order of lost, and so leaves out whatever was only counted past the limit.
    std::vector<Piece> pieces;
    pieces.reserve(lost.size());
    for (const LostPiece& piece : lost)
        pieces.push_back(piece.piece);
    return pieces;
}

SetLosses FindLosses(const std::string& mainFilePath, const Place& set,
                     const std::atomic<bool>* stop, SetReport* next, const std::string& codePage) {
    SetLosses losses;
    LossReport report(losses, next);
    if (!InspectSet(mainFilePath, report, stop, codePage))
        throw EFOpenError(mainFilePath, Cause::System(EINVAL)); // held, so read before
    struct stat status;
    // Keeps only read and write bits: 0755 becomes 0644. If the call fails, the default 0666
    // stays.
    if (sys::StatAt(AT_FDCWD, mainFilePath.c_str(), &status, 0) == 0)
        losses.mode = status.st_mode & 0666;
    if (!losses.ListUsable())
        return losses;

    std::vector<std::optional<Digest>> listed;
    // This second reading can itself find damage, which is why ListUsable is asked again.
    const std::int32_t listedCount = ReadListedDigests(set, losses, listed);
    // Recovery files that the list does not name cannot be told whole from
    // damaged: the set has none.
    if (!losses.ListUsable() || listedCount == 0)
        return losses;
    const std::vector<RecoveryFileReading> readings = ReadRecoveryFiles(set, listedCount);
    std::optional<RecoveryHeader> header = SetOf(readings);
    // Recovery files of another set, or of another split of this one, are
    // no help: they are damaged files of this one.
    if (header &&
        (header->segments != losses.contents.segmentCount || header->recoveryFiles != listedCount))
        header.reset();
    // Recovery files join lostCount only in the loop below, so the test that follows looks at
    // segments alone.
    losses.recoveryFiles = listedCount;
    // Every recovery file lost: the segments, whole, tell the set as well.
    if (!header && losses.recoveryFiles > 0 && losses.lostCount == 0 &&
        losses.contents.segmentCount > 0)
        header = RecoveryHeader{
            .segmentBytes = losses.firstSegmentBytes,
            .totalBytes = report.WholeBytes(),
            .segments = losses.contents.segmentCount,
            .recoveryFiles = losses.recoveryFiles,
            .groups = RecoveryGroups(losses.contents.segmentCount, losses.recoveryFiles),
            .index = 0};
    // Empty where no header fits and the segments cannot stand in for one; the loop then counts
    // every recovery file as lost.
    losses.set = header;
    // Makes listed[index] valid for each k; a slot added here is empty, and its file cannot pass
    // as whole.
    listed.resize(static_cast<std::size_t>(losses.recoveryFiles));
    for (std::int32_t k = 1; k <= losses.recoveryFiles; ++k) {
        const auto index = static_cast<std::size_t>(k - 1);
        // Stands in for a number past the end of readings. Its ENOENT is a known cause, so the
        // file is recorded as missing, not damaged.
        RecoveryFileReading missing;
        missing.number = k;
        missing.cause = Cause::System(ENOENT);
        const RecoveryFileReading& reading = index < readings.size() ? readings[index] : missing;
        if (RecoveryFileWhole(set, reading, header, listed[index], stop))
            continue;
        // No known cause means that the reading itself did not fail, only the checks on it.
        const bool damaged = !reading.cause.IsKnown();
        // Shares the limit with the segments: where they have filled the list, recovery files are
        // only counted.
        if (losses.lostCount++ < kMostLostListed)
            losses.lost.push_back(LostPiece{{Piece::Kind::Recovery, k}, damaged, listed[index]});
    }
    return losses;
}

} // namespace partwright
