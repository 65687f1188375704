#pragma once

#include "files/Place.h"

#include <partwright/SetInspection.h>

#include <atomic>
#include <optional>
#include <string>

namespace partwright {

// InspectSet of the main file that mainFile places, the set named beside it
// in that one folder: for an operation that opened the folder already.
std::optional<MainFileContents> InspectSet(const Place& mainFile, SetReport& report,
                                           const std::atomic<bool>* stop,
                                           const std::string& codePage);

} // namespace partwright
