#pragma once

#include "split/SplitChecksums.h"

#include <partwright/Feedback.h>
#include <partwright/Split.h>

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace partwright {

class Place;
struct FolderRules;

// Why options.recoveryFiles recovery files cannot be written for a file of
// size bytes in segments of segmentBytes; empty where they can or none are
// asked for.
std::string SplitRecoveryRefusal(const SplitOptions& options, std::int64_t size,
                                 std::int64_t segmentBytes);

// Writes options.recoveryFiles recovery files for the count segments of
// segmentBytes just written at base, each hashed for checksums as it is
// named. Throws Failure where that many cannot serve count segments (a
// stream's count is known only now), and what WriteRecoveryFiles throws.
void WriteSplitRecovery(const Place& base, std::int32_t count, std::int64_t segmentBytes,
                        mode_t mode, const SplitOptions& options, const FolderRules& rules,
                        Feedback& feedback, SplitChecksums& checksums);

} // namespace partwright
