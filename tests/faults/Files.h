#pragma once

#include <partwright/testing/Files.h>

namespace faults {

using partwright::testing::AppendBytes;
using partwright::testing::Exists;
using partwright::testing::ListFolder;
using partwright::testing::RandomBytes;
using partwright::testing::ReadBytes;
using partwright::testing::Snapshot;
using partwright::testing::TreeSnapshot;
using partwright::testing::WriteBytes;

} // namespace faults
