/*
 * Writes what check says of recovery files, drawn from the outlook alone. Its list of lost files
 * mixes recovery files with others, so they are picked out by their flag, and each counts as
 * either damaged or missing.
 */
#include "CheckRecovery.h"

#include "ShownNames.h"

#include <algorithm>
#include <cstdint>

namespace partwright::cli {

namespace {

std::int64_t LostRecoveryFiles(const RepairOutlook& outlook, bool damaged) {
    return std::count_if(outlook.lost.begin(), outlook.lost.end(), [&](const LostFile& file) {
        return file.recoveryFile && file.damaged == damaged;
    });
}

} // namespace

void ListLostRecoveryFiles(std::ostream& out, const RepairOutlook& outlook) {
    for (const LostFile& file : outlook.lost) {
        if (file.recoveryFile)
            out << "recovery " << file.number << "  " << ShownName(file.path) << "  "
                << (file.damaged ? "damaged" : "missing") << '\n';
    }
}

bool RecoveryFilesWhole(const RepairOutlook& outlook) {
    return std::none_of(outlook.lost.begin(), outlook.lost.end(),
                        [](const LostFile& file) { return file.recoveryFile; });
}

void SayWhetherRepairable(std::ostream& out, const RepairOutlook& outlook) {
    const std::int32_t count = outlook.recoveryFiles;
    // A count of 0 is false here and prints no line.
    if (const auto damaged = LostRecoveryFiles(outlook, true))
        out << damaged << " of " << count << " recovery files damaged.\n";
    if (const auto missing = LostRecoveryFiles(outlook, false))
        out << missing << " of " << count << " recovery files missing.\n";
    // The counts above are printed even so; only the verdict on a repair is left out while a file
    // is in use or nothing is lost.
    if (outlook.inUse || outlook.Whole())
        return;
    if (!outlook.listUsable) {
        out << texts::kRepairNeedsTheList << '\n';
        return;
    }
    // lostCount is not limited to recovery files: 1 gives "rebuilds the file lost", 3 gives
    // "rebuilds the 3 files lost".
    if (outlook.Repairable()) {
        out << "The set can be repaired: partwright-cli repair rebuilds "
            << (outlook.lostCount == 1 ? "the file"
                                       : "the " + std::to_string(outlook.lostCount) + " files")
            << " lost.\n";
        return;
    }
    out << texts::CannotRepair(outlook.lostCount, outlook.RebuildableCount()) << '\n';
}

} // namespace partwright::cli
