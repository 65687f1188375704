#pragma once

#include <partwright/testing/Processes.h>

namespace faults {

using partwright::testing::Child;
using partwright::testing::CliArgv;
using partwright::testing::CliPath;
using partwright::testing::Outcome;
using partwright::testing::RunCli;
using partwright::testing::RunOptions;
using partwright::testing::RunProgram;
using partwright::testing::UnprivilegedUnavailable;

} // namespace faults
