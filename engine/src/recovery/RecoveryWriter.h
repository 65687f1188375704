#pragma once

#include "recovery/RecoveryHeader.h"

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace partwright {

class Place;
struct FolderRules;

// Writes the recovery files of the set at base once its segments are whole,
// reading each segment once, column by column, while its bytes are still in
// the page cache, and encoding on worker threads. Each file is new and
// takes its name only when whole (with mode's permission bits, less the
// umask); recoveryDone(number) is called for each once it has its name, in
// order. set: the set's header, its index left 0. Throws EFOpenError or
// EReadError for a segment, EFCreateError or EWriteError for a recovery
// file, Stopped; a file not yet named is then gone.
void WriteRecoveryFiles(const Place& base, const RecoveryHeader& set, mode_t mode,
                        const FolderRules& rules, const std::atomic<bool>* stop,
                        const std::function<void(std::int32_t)>& recoveryDone);

// Removes the recovery files that an earlier split of base left, before a
// new set is written, so that none is taken for one of the new set: every
// file at a recovery file's name whose header says it is one. Throws
// EFCreateError where one cannot be removed.
void RemoveOldRecoveryFiles(const Place& base, const FolderRules& rules);

} // namespace partwright
