#pragma once

#include "recovery/RecoveryHeader.h"
#include "recovery/RecoveryLayout.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace partwright {

class Place;

// The bytes of piece of set: a segment's exactly as the split wrote them
// (the last one what is left), a recovery file's header and parity bytes.
std::int64_t PieceBytes(const RecoveryHeader& set, const Piece& piece);

// Where the rebuilt bytes of one piece go, all PieceBytes of them in order:
// written to fd from its own offset on, or, where fd is -1, given to sink in
// pieces.
struct RebuildTarget {
    Piece piece;
    int fd = -1;
    std::function<void(std::span<const std::uint8_t>)> sink{};
};

// Rebuilds the targets' pieces of the set at base that set describes,
// reading each piece of their groups that is not lost once, by its name in
// base's folder (SegmentFileName, RecoveryFileName), column by column in
// bounded memory, on worker threads. lost: every piece that may not be read
// (missing, damaged, or not yet checked), the targets among them; every
// target's group must be rebuildable (PlanLoss). A surviving piece is taken
// as it is: whoever calls has checked it. Throws EFOpenError or EReadError
// for a surviving piece that cannot be read or is short (nothing to sink
// from then on), EWriteError for fd, what sink throws, and Stopped once
// stop is set.
void RebuildPieces(const Place& base, const RecoveryHeader& set, const std::vector<Piece>& lost,
                   const std::vector<RebuildTarget>& targets, const std::atomic<bool>* stop);

} // namespace partwright
