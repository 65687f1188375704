/*
 * Turns the losses found in a set into an outlook that says which files are lost and which of them
 * can be rebuilt. LookAtRepair reads the main file, has FindLosses examine the set and passes the
 * result to OutlookOf, which gets the answer for each piece from PlanLoss. Nothing here changes
 * the set.
 */
#include "repair/Outlook.h"

#include "failures/OutOfMemory.h"

#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Paths.h>

#include <algorithm>

namespace partwright {

// lost may hold fewer entries than lostCount, and a loss that is not listed cannot be judged, so
// the two must agree. With nothing lost all_of is true; Repair answers that case before it asks.
bool RepairOutlook::Repairable() const {
    return listUsable && !inUse && recoveryFiles > 0 &&
           static_cast<std::int64_t>(lost.size()) == lostCount &&
           std::all_of(lost.begin(), lost.end(), [](const LostFile& file) { return file.rebuildable; });
}

std::int64_t RepairOutlook::RebuildableCount() const {
    return std::count_if(lost.begin(), lost.end(),
                         [](const LostFile& file) { return file.rebuildable; });
}

RepairOutlook OutlookOf(const SetLosses& losses, const Place& set) {
    RepairOutlook outlook;
    outlook.recoveryFiles = losses.recoveryFiles;
    outlook.listUsable = losses.ListUsable();
    outlook.lostCount = losses.lostCount;
    outlook.inUse = !losses.inUse.empty();
    // The plan stays empty, and every file not rebuildable, without a set header or with losses
    // left out of the list. PlanLoss counts losses by group: if 3 pieces of a group with 2
    // recovery files were lost but only 2 listed, it would wrongly call both rebuildable.
    LossPlan plan;
    if (losses.set && losses.lostCount == static_cast<std::int64_t>(losses.lost.size()))
        plan = PlanLoss(RecoveryLayout::Of(*losses.set), losses.Pieces());
    // The binary_search below relies on this order.
    std::sort(plan.rebuildable.begin(), plan.rebuildable.end());
    outlook.lost.reserve(losses.lost.size());
    for (const LostPiece& piece : losses.lost)
        outlook.lost.push_back(
            LostFile{PiecePath(set, piece.piece), piece.piece.kind == Piece::Kind::Recovery,
                     piece.piece.number, piece.damaged,
                     std::binary_search(plan.rebuildable.begin(), plan.rebuildable.end(),
                                        piece.piece)});
    return outlook;
}

std::optional<RepairOutlook> LookAtRepair(const std::string& mainFilePath, SetReport* report,
                                          const std::atomic<bool>* stop,
                                          const std::string& codePage) {
    return ReportingOutOfMemory([&]() -> std::optional<RepairOutlook> {
        const auto contents = ReadMainFile(mainFilePath, codePage);
        if (!contents)
            return std::nullopt;
        const Place set(contents->recreatedPath);
        return OutlookOf(FindLosses(mainFilePath, set, stop, report, codePage), set);
    });
}

namespace texts {
std::string CannotRepair(std::int64_t lost, std::int64_t rebuildable) {
    return "The set cannot be repaired: " + std::to_string(lost) + " of its files " +
           (lost == 1 ? "is" : "are") + " lost, and the recovery files rebuild " +
           (rebuildable == 0 ? "none" : std::to_string(rebuildable)) + " of them.";
}
std::string NotRebuilt(const std::string& path) {
    return "\"" + FullPath(path) + "\" could not be rebuilt: the bytes rebuilt do not match the checksum list.";
}
} // namespace texts

} // namespace partwright
