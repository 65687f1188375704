/*
 * Decides whether a join can write its lost segments rebuilt, and then rebuilds them one at a
 * time. For does all the looking, from cheap to costly: the list, each segment's size, then the
 * full search for losses. It keeps the losses only if every lost segment can be rebuilt; the other
 * methods answer from those kept losses.
 */
#include "join/JoinRebuild.h"

#include "files/File.h"
#include "format/ChecksumListReader.h"
#include "inspection/SegmentsInFolder.h"
#include "recovery/Rebuild.h"
#include "repair/Outlook.h"
#include "files/OpenedFile.h"

#include <partwright/ChecksumListName.h>
#include <partwright/Failure.h>
#include <partwright/WriteAll.h>

#include <algorithm>
#include <cerrno>

namespace partwright {

namespace {

// Whether the set's checksum list names recovery files: a set made without
// them costs its join no look at more than the list.
bool ListsRecoveryFiles(const Place& set, std::int32_t count) {
    // A list that cannot be opened counts as naming no recovery files, so the join goes on without
    // a rebuild.
    const auto list = OpenForReading(set.Folder(), ChecksumListName(set.Name()),
                                           Sharing::Unlocked, Links::Trusted);
    return list && ReadChecksumList(list->file.Fd(), set.Name(), count).recoveryFiles > 0;
}

// Whether a segment is missing, unreadable or of a size that no split
// writes, by a look at each name.
class AnyLost : public SetReport {
public:
    void Segment(const SegmentFound& segment) override {
        // Once set, the flag stays set: a later segment that fits does not clear an earlier loss.
        m_lost = m_lost || segment.state == SegmentState::Unreadable ||
                 (segment.state == SegmentState::Present && segment.sizeState != SizeState::Fits);
    }
    void Missing(std::int32_t, std::int32_t) override { m_lost = true; }
    bool Lost() const { return m_lost; }

private:
    bool m_lost = false;
};

} // namespace

JoinRebuild JoinRebuild::For(const std::string& mainFilePath, const Place& set,
                             std::int32_t count, const std::atomic<bool>* stop, bool thorough,
                             const std::string& codePage) {
    JoinRebuild rebuild;
    if (!ListsRecoveryFiles(set, count))
        return rebuild;
    if (!thorough) {
        AnyLost look;
        InspectSegments(set, count, Probe::LookUp, look, stop);
        if (!look.Lost()) {
            // This look sees sizes, not contents, so a damaged segment of the right size passes
            // it. The flag lets the join start again thoroughly when its copy meets one.
            rebuild.m_mayHelp = true;
            return rebuild;
        }
    }
    SetLosses losses = FindLosses(mainFilePath, set, stop, nullptr, codePage);
    // Lost recovery files alone give the join nothing to rebuild.
    const bool segmentLost =
        std::any_of(losses.lost.begin(), losses.lost.end(),
                    [](const LostPiece& lost) { return lost.piece.kind == Piece::Kind::Segment; });
    if (!segmentLost || !losses.set || !losses.ListUsable())
        return rebuild;
    const RepairOutlook outlook = OutlookOf(losses, set);
    // All or nothing: one segment that cannot be rebuilt leaves the result empty. A lost recovery
    // file does not count against it, as the join does not write those.
    for (const LostFile& file : outlook.lost) {
        if (!file.recoveryFile && !file.rebuildable)
            return rebuild;
    }
    // The loop judged only the files listed in the outlook; if more are lost than it lists, some
    // went unjudged.
    if (outlook.lostCount != static_cast<std::int64_t>(outlook.lost.size()))
        return rebuild;
    rebuild.m_losses = std::move(losses);
    return rebuild;
}

const LostPiece* JoinRebuild::Find(std::int64_t number) const {
    if (!m_losses)
        return nullptr;
    const Piece wanted{Piece::Kind::Segment, static_cast<std::int32_t>(number)};
    const auto& lost = m_losses->lost;
    // The search needs the losses sorted by piece. It gives the first piece not below the wanted
    // one, hence the test for equality: with segments 3 and 7 lost, asking for 5 finds 7 and gives
    // null.
    const auto found = std::lower_bound(
        lost.begin(), lost.end(), wanted,
        [](const LostPiece& piece, const Piece& other) { return piece.piece < other; });
    return found != lost.end() && found->piece == wanted ? &*found : nullptr;
}

bool JoinRebuild::Rebuilds(std::int64_t number) const {
    return Find(number) != nullptr;
}

bool JoinRebuild::Damaged(std::int64_t number) const {
    const LostPiece* piece = Find(number);
    return piece != nullptr && piece->damaged;
}

// To be called only where Rebuilds(number) holds, as WriteInto is: both use m_losses without a
// test.
std::int64_t JoinRebuild::SizeOf(std::int64_t number) const {
    return PieceBytes(*m_losses->set,
                      Piece{Piece::Kind::Segment, static_cast<std::int32_t>(number)});
}

void JoinRebuild::WriteInto(std::int64_t number, int out, const Place& set,
                            const std::atomic<bool>* stop) const {
    // The bytes go out at the descriptor's current position, so the join flushes its copier before
    // this call.
    RebuildTarget target{Piece{Piece::Kind::Segment, static_cast<std::int32_t>(number)}, -1,
                         [out](std::span<const std::uint8_t> bytes) {
                             if (!WriteAll(out, bytes.data(), bytes.size()))
                                 throw EWriteError(Cause::System(errno));
                         }};
    RebuildPieces(set, *m_losses->set, m_losses->Pieces(), {target}, stop);
}

} // namespace partwright
