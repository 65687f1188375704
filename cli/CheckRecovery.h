#pragma once

#include <partwright/Repair.h>

#include <ostream>

namespace partwright::cli {

// check's lines of a set's recovery files: one for each that is lost.
void ListLostRecoveryFiles(std::ostream& out, const RepairOutlook& outlook);

// Whether the set's recovery files are all whole.
bool RecoveryFilesWhole(const RepairOutlook& outlook);

// check's last lines of a set with recovery files that is not whole: how
// many of them are lost, and whether a repair would rebuild what is lost.
void SayWhetherRepairable(std::ostream& out, const RepairOutlook& outlook);

} // namespace partwright::cli
