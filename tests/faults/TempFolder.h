#pragma once

#include <partwright/testing/TempFolder.h>

namespace faults {

using partwright::testing::TempFolder;

} // namespace faults
