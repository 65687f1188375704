#include "recovery/RecoveryLayout.h"

#include "recovery/RecoveryHeader.h"

#include <partwright/RecoveryFiles.h>

#include <algorithm>

namespace partwright {

namespace {

// Reed-Solomon over GF(2^8): a code has at most 255 pieces.
constexpr std::int64_t kMostPiecesInACode = 255;

} // namespace

bool RecoveryCountFits(std::int32_t count, std::int32_t segments) {
    return count >= 1 && count <= segments &&
           std::int64_t{segments} <= (kMostPiecesInACode - 1) * std::int64_t{count};
}

namespace texts {

std::string RecoveryCountRefusal(std::int32_t count, std::int32_t segments) {
    if (segments < 1)
        return "A set without segments has nothing to recover.  Split it without recovery files.";
    const std::int64_t fewest =
        (std::int64_t{segments} + kMostPiecesInACode - 2) / (kMostPiecesInACode - 1);
    return "A set of " + std::to_string(segments) + (segments == 1 ? " segment" : " segments") +
           " takes from " + std::to_string(fewest) + " to " + std::to_string(segments) +
           " recovery files, not " + std::to_string(count) + ".  Choose another number.";
}

} // namespace texts

std::int32_t RecoveryGroups(std::int32_t segments, std::int32_t recoveryFiles) {
    if (!RecoveryCountFits(recoveryFiles, segments))
        return 0;
    // A divisor of the count, so that every group has as many recovery files
    // and any run of that many consecutive segments loses as many of each
    // group as it has; the smallest, so that the groups are as large (and
    // as forgiving of losses anywhere) as a code allows. The count itself
    // always fits: one recovery file a group of at most 254 segments.
    for (std::int32_t groups = 1; groups <= recoveryFiles; ++groups) {
        if (recoveryFiles % groups != 0)
            continue;
        const std::int64_t data = (std::int64_t{segments} + groups - 1) / groups;
        if (data + recoveryFiles / groups <= kMostPiecesInACode)
            return groups;
    }
    return 0;
}

std::optional<RecoveryLayout> RecoveryLayout::For(std::int32_t segments,
                                                  std::int32_t recoveryFiles) {
    const std::int32_t groups = RecoveryGroups(segments, recoveryFiles);
    if (groups == 0)
        return std::nullopt;
    return RecoveryLayout(segments, recoveryFiles, groups);
}

RecoveryLayout RecoveryLayout::Of(const RecoveryHeader& header) {
    return RecoveryLayout(header.segments, header.recoveryFiles, header.groups);
}

std::int32_t RecoveryLayout::GroupOf(const Piece& piece) const noexcept {
    return (piece.number - 1) % m_groups;
}

std::int32_t RecoveryLayout::RowOf(const Piece& piece) const noexcept {
    const std::int32_t place = (piece.number - 1) / m_groups;
    return piece.kind == Piece::Kind::Segment ? place : DataIn(GroupOf(piece)) + place;
}

std::int32_t RecoveryLayout::DataIn(std::int32_t group) const noexcept {
    return (m_segments - group + m_groups - 1) / m_groups;
}

std::vector<Piece> RecoveryLayout::PiecesOf(std::int32_t group) const {
    std::vector<Piece> pieces;
    pieces.reserve(static_cast<std::size_t>(DataIn(group) + ParityIn(group)));
    for (std::int32_t number = group + 1; number <= m_segments; number += m_groups)
        pieces.push_back({Piece::Kind::Segment, number});
    for (std::int32_t number = group + 1; number <= m_recoveryFiles; number += m_groups)
        pieces.push_back({Piece::Kind::Recovery, number});
    return pieces;
}

LossPlan PlanLoss(const RecoveryLayout& layout, const std::vector<Piece>& lost) {
    std::vector<std::int64_t> lostIn(static_cast<std::size_t>(layout.Groups()), 0);
    for (const Piece& piece : lost)
        ++lostIn[static_cast<std::size_t>(layout.GroupOf(piece))];
    LossPlan plan;
    for (const Piece& piece : lost) {
        const std::int32_t group = layout.GroupOf(piece);
        (lostIn[static_cast<std::size_t>(group)] <= layout.ParityIn(group) ? plan.rebuildable
                                                                           : plan.beyond)
            .push_back(piece);
    }
    std::sort(plan.rebuildable.begin(), plan.rebuildable.end());
    std::sort(plan.beyond.begin(), plan.beyond.end());
    return plan;
}

} // namespace partwright
