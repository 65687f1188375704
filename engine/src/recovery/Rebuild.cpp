/*
 * Sorts the targets by group, then rebuilds one group after another: it opens as many surviving
 * pieces as the group has data segments, derives the coefficients from their rows and lets RunCode
 * hand each result to its target. The targets count as unusable themselves, so one that is half
 * written is not read as a source. A failure in a later group leaves what earlier groups have
 * already put out.
 */
#include "recovery/Rebuild.h"

#include "files/File.h"
#include "files/Place.h"
#include "recovery/ColumnCode.h"
#include "recovery/Pieces.h"

#include <partwright/Failure.h>
#include <partwright/WriteAll.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <stdexcept>

namespace partwright {

namespace {

// Where put's bytes go for target.
std::function<void(std::span<const std::uint8_t>)> PutFor(const Place& base,
                                                          const RebuildTarget& target) {
    if (target.fd < 0)
        return target.sink;
    // Descriptor and path are captured by value, so the function does not depend on target. Each
    // call writes where the last one ended, which is why the bytes must come in order.
    return [fd = target.fd,
            path = PiecePath(base, target.piece)](std::span<const std::uint8_t> bytes) {
        if (!WriteAll(fd, bytes.data(), bytes.size()))
            throw EWriteError(path, Cause::System(errno));
    };
}

void RebuildGroup(const Place& base, const RecoveryHeader& set, const RecoveryLayout& layout,
                  std::int32_t group, const std::set<Piece>& unusable,
                  const std::vector<const RebuildTarget*>& targets, const std::atomic<bool>* stop) {
    const int data = layout.DataIn(group);
    const int parity = layout.ParityIn(group);
    // The first pieces that are there, segments before recovery files: a
    // segment is its own data, and the fewer recovery files read, the less
    // there is to invert.
    std::vector<File> held;
    std::vector<CodeInput> inputs;
    // known[i] is the row of inputs[i]. The coefficients' columns follow this order, so the two
    // must grow together.
    std::vector<int> known;
    for (const Piece& piece : layout.PiecesOf(group)) {
        if (static_cast<int>(known.size()) == data)
            break;
        if (unusable.contains(piece))
            continue;
        known.push_back(layout.RowOf(piece));
        inputs.push_back(OpenPiece(base, set, piece, held));
    }
    // With 4 data segments and 2 recovery files, 2 lost pieces leave 4 and pass; 3 leave 3 and
    // stop here, before a target of this group gets a byte.
    if (static_cast<int>(known.size()) < data)
        throw std::invalid_argument("more pieces of a group lost than its recovery files rebuild");

    std::vector<int> wanted;
    std::vector<CodeOutput> outputs;
    for (const RebuildTarget* target : targets) {
        wanted.push_back(layout.RowOf(target->piece));
        auto put = PutFor(base, *target);
        if (target->piece.kind == Piece::Kind::Recovery) {
            // The header is not coded, so it goes out now, ahead of the parity that RunCode puts
            // later. It is the set's own but for index, and the output's length counts the parity
            // alone.
            RecoveryHeader own = set;
            own.index = target->piece.number;
            const auto header = EncodeRecoveryHeader(own);
            put(header);
            outputs.push_back({.length = set.segmentBytes, .put = std::move(put)});
        } else {
            outputs.push_back({.length = PieceBytes(set, target->piece), .put = std::move(put)});
        }
    }
    // The columns run over a full segment even where a short last one is wanted, whose output ends
    // at its own length.
    RunCode(inputs, outputs, RebuildRows(data, parity, known, wanted), set.segmentBytes, stop);
}

} // namespace

void RebuildPieces(const Place& base, const RecoveryHeader& set, const std::vector<Piece>& lost,
                   const std::vector<RebuildTarget>& targets, const std::atomic<bool>* stop) {
    const RecoveryLayout layout = RecoveryLayout::Of(set);
    std::set<Piece> unusable(lost.begin(), lost.end());
    for (const RebuildTarget& target : targets)
        unusable.insert(target.piece);
    std::vector<std::vector<const RebuildTarget*>> byGroup(
        static_cast<std::size_t>(layout.Groups()));
    // Every target is checked before the first group is rebuilt, and its number before GroupOf
    // sees it, as the result indexes byGroup.
    for (const RebuildTarget& target : targets) {
        const std::int32_t most =
            target.piece.kind == Piece::Kind::Segment ? set.segments : set.recoveryFiles;
        if (target.piece.number < 1 || target.piece.number > most)
            throw std::invalid_argument("a piece that the set does not have");
        byGroup[static_cast<std::size_t>(layout.GroupOf(target.piece))].push_back(&target);
    }
    for (std::int32_t group = 0; group < layout.Groups(); ++group) {
        // A group without targets is passed over and its files stay unopened, even where lost
        // names pieces of it.
        if (!byGroup[static_cast<std::size_t>(group)].empty())
            RebuildGroup(base, set, layout, group, unusable,
                         byGroup[static_cast<std::size_t>(group)], stop);
    }
}

} // namespace partwright
