#pragma once

#include "files/Place.h"
#include "repair/SetLosses.h"

#include <partwright/Repair.h>

namespace partwright {

// What the recovery files of the set at set make of losses.
RepairOutlook OutlookOf(const SetLosses& losses, const Place& set);

} // namespace partwright
