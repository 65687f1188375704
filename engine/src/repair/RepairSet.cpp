#include "failures/Ending.h"
#include "failures/OutOfMemory.h"
#include "files/NewFile.h"
#include "files/PendingFile.h"
#include "files/Place.h"
#include "files/System.h"
#include "format/HeldMainFile.h"
#include "hashing/FileHash.h"
#include "recovery/Rebuild.h"
#include "repair/Outlook.h"
#include "repair/SetLosses.h"
#include "work/Stop.h"

#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Messages.h>
#include <partwright/RecoveryFiles.h>
#include <partwright/Repair.h>
#include <partwright/SetNames.h>

#include <sys/stat.h>

#include <cerrno>
#include <vector>

namespace partwright {

namespace {

// A rebuilt file gets the set's permission bits, within what the umask gave it.
void TakeMode(int fd, mode_t mode, const std::string& path) {
    if (const auto kept = KeepOnlyModeBits(fd, mode); !kept)
        throw EWriteError(path, kept.error());
}

// Rebuilds every lost piece of losses at once, so that each surviving piece
// is read once, into new files that take their names only when every one of
// them holds the list's bytes: a refusal then changes nothing, and a stop or
// a failure leaves the set as it was or with whole files repaired.
Ending Rebuild(const Place& set, const SetLosses& losses, Feedback& feedback,
               const std::atomic<bool>* stop) {
    const RecoveryHeader& header = *losses.set;
    std::vector<PendingFile> files;
    std::vector<RebuildTarget> targets;
    files.reserve(losses.lost.size());
    targets.reserve(losses.lost.size());
    for (const LostPiece& lost : losses.lost) {
        PendingFile file = PendingFile::Create(set, PieceName(set, lost.piece));
        if (!file.IsOpen())
            throw EFCreateError(PiecePath(set, lost.piece), file.Why());
        TakeMode(file.Fd(), losses.mode, PiecePath(set, lost.piece));
        targets.push_back(RebuildTarget{lost.piece, file.Fd(), {}});
        files.push_back(std::move(file));
    }
    RebuildPieces(set, header, losses.Pieces(), targets, stop);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const LostPiece& lost = losses.lost[i];
        const std::int64_t size = PieceBytes(header, lost.piece);
        const auto digests = HashRanges(files[i].Fd(), 0, std::span(&size, 1), StopFlags(stop));
        struct stat status;
        if (sys::Fstat(files[i].Fd(), &status) != 0)
            throw EReadError(PiecePath(set, lost.piece), Cause::System(errno));
        if (!lost.listed || digests.front() != *lost.listed || status.st_size != size)
            return Refusal(texts::NotRebuilt(PiecePath(set, lost.piece)));
    }
    StopIfAsked(stop);
    // Each is on the disk before it takes its name, and its name after: a
    // set's only copy is being mended.
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string path = PiecePath(set, losses.lost[i].piece);
        files[i].Commit(path, true);
        feedback.FileMade(path);
        feedback.FileRebuilt(path, losses.lost[i].damaged);
    }
    return Success(texts::kRepaired);
}

Ending Repair(const std::string& fileName, Feedback& feedback, const RepairOptions& options) {
    feedback.SetPosition(0);
    // Held alone, as a join holds it: no split rewrites the set, and no
    // join or second repair reads it, while files are rebuilt.
    const HeldMainFile mainFile =
        ReadAndHoldMainFile(Place(fileName), Sharing::None, options.codePage);
    if (!mainFile.contents)
        return Refusal(texts::kCorrupted);
    if (mainFile.lockedElsewhere) {
        feedback.Refusing(fileName, Cause::InUse());
        return Refusal(texts::kCannotRepairNow);
    }
    const Place set(mainFile.contents->recreatedPath);
    const SetLosses losses = FindLosses(fileName, set, options.stop, nullptr, options.codePage);
    if (!losses.inUse.empty()) {
        feedback.Refusing(losses.inUse.front(), Cause::InUse());
        return Refusal(texts::kCannotRepairNow);
    }
    if (!losses.hasList)
        return Refusal(texts::kRepairNeedsTheList);
    if (losses.listDamage)
        return Refusal(losses.listDamage->Text(ChecksumListName(set.Path())));
    if (losses.lostCount == 0)
        return Success(texts::kNothingToRepair);
    if (losses.recoveryFiles == 0)
        return Refusal(texts::kNoRecoveryFiles);
    const RepairOutlook outlook = OutlookOf(losses, set);
    if (!outlook.Repairable()) {
        for (const LostFile& file : outlook.lost)
            feedback.FileLost(file.path, file.damaged, file.rebuildable);
        return Refusal(texts::CannotRepair(outlook.lostCount, outlook.RebuildableCount()));
    }
    const Ending ending = Rebuild(set, losses, feedback, options.stop);
    feedback.SetPosition(kHighestPosition);
    return ending;
}

} // namespace

bool RepairSet(const std::string& mainFilePath, Feedback& feedback, const RepairOptions& options) {
    return Show(feedback,
                ReportingOutOfMemory([&] { return Repair(mainFilePath, feedback, options); }));
}

} // namespace partwright
