#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace partwright {

struct RecoveryHeader;

// One piece of a set's codes: a segment or a recovery file, by its number.
struct Piece {
    enum class Kind { Segment, Recovery };
    Kind kind = Kind::Segment;
    std::int32_t number = 0; // from 1
    friend bool operator==(const Piece&, const Piece&) = default;
    friend auto operator<=>(const Piece&, const Piece&) = default;
};

// How a set's segments and recovery files are cut into codes of at most 255
// pieces. Segment i is in group (i - 1) mod groups, recovery file k serves
// group (k - 1) mod groups; groups is the smallest divisor of the recovery
// files' count that keeps every group within 255 pieces, so every group has
// the same number of recovery files. A group rebuilds any of its pieces
// while no more of them are lost than it has recovery files: with one group,
// any recoveryFiles of the set's files; with more, any run of recoveryFiles
// consecutive segments, and any recoveryFiles / groups files at all.
class RecoveryLayout {
public:
    // nullopt where that many recovery files cannot serve that many
    // segments (RecoveryCountFits).
    static std::optional<RecoveryLayout> For(std::int32_t segments, std::int32_t recoveryFiles);
    // The layout that header describes (which DecodeRecoveryHeader has
    // checked).
    static RecoveryLayout Of(const RecoveryHeader& header);

    std::int32_t Segments() const noexcept { return m_segments; }
    std::int32_t RecoveryFiles() const noexcept { return m_recoveryFiles; }
    std::int32_t Groups() const noexcept { return m_groups; }

    std::int32_t GroupOf(const Piece& piece) const noexcept;
    // A piece's place in its group's code: segments 0 to data - 1, then the
    // recovery files data to data + parity - 1.
    std::int32_t RowOf(const Piece& piece) const noexcept;
    std::int32_t DataIn(std::int32_t group) const noexcept;
    // Every group has as many recovery files.
    std::int32_t ParityIn(std::int32_t /*group*/) const noexcept {
        return m_recoveryFiles / m_groups;
    }
    // Group's pieces in row order.
    std::vector<Piece> PiecesOf(std::int32_t group) const;

private:
    RecoveryLayout(std::int32_t segments, std::int32_t recoveryFiles, std::int32_t groups)
        : m_segments(segments), m_recoveryFiles(recoveryFiles), m_groups(groups) {}

    std::int32_t m_segments;
    std::int32_t m_recoveryFiles;
    std::int32_t m_groups;
};

// The groups chosen for that many segments and recovery files; 0 where
// none fits.
std::int32_t RecoveryGroups(std::int32_t segments, std::int32_t recoveryFiles);

// What a loss comes to: the lost pieces that their groups can rebuild, and
// those of groups that lost more than they have recovery files for.
struct LossPlan {
    std::vector<Piece> rebuildable;
    std::vector<Piece> beyond;
    bool Whole() const noexcept { return beyond.empty(); }
};

// lost: the pieces missing or damaged, in any order, each once.
LossPlan PlanLoss(const RecoveryLayout& layout, const std::vector<Piece>& lost);

} // namespace partwright
