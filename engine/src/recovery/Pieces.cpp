/*
 * Turns the pieces of a recovery set, data segments and parity files, into what RunCode needs: an
 * open input with its offset and length, and the coefficients to apply. Both coefficient functions
 * start from the same matrix for the same data and parity counts, so the rows that make the parity
 * also serve to undo a loss. A row is a piece's place within its group, data first, not its number
 * in the set.
 */
#include "recovery/Pieces.h"

#include "files/OpenedFile.h"
#include "files/Place.h"
#include "recovery/Rebuild.h"

#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/RecoveryFiles.h>

#include <isa-l/erasure_code.h>

#include <stdexcept>

namespace partwright {

namespace {

// Row r holds the coefficients that make the group's piece r from its data: the first data rows
// are the identity, and the parity rows follow.
std::vector<std::uint8_t> CodeMatrix(int data, int parity) {
    std::vector<std::uint8_t> matrix(static_cast<std::size_t>((data + parity) * data));
    gf_gen_cauchy1_matrix(matrix.data(), data + parity, data);
    return matrix;
}

} // namespace

std::int64_t PieceBytes(const RecoveryHeader& set, const Piece& piece) {
    if (piece.kind == Piece::Kind::Recovery)
        return static_cast<std::int64_t>(kRecoveryHeaderBytes) + set.segmentBytes;
    if (piece.number < set.segments)
        return set.segmentBytes;
    // What the full segments before it leave: 250 bytes in segments of 100 make 3, the last with
    // 250 - 2 * 100 = 50 bytes; with 300 bytes it is a full 100.
    return set.totalBytes - std::int64_t{set.segments - 1} * set.segmentBytes;
}

std::string PieceName(const Place& base, const Piece& piece) {
    return piece.kind == Piece::Kind::Segment ? SegmentFileName(base.Name(), piece.number)
                                              : RecoveryFileName(base.Name(), piece.number);
}

std::string PiecePath(const Place& base, const Piece& piece) {
    return piece.kind == Piece::Kind::Segment ? SegmentFileName(base.Path(), piece.number)
                                              : RecoveryFileName(base.Path(), piece.number);
}

CodeInput OpenPiece(const Place& base, const RecoveryHeader& set, const Piece& piece,
                    std::vector<File>& held) {
    auto opened =
        OpenForReading(base.Folder(), PieceName(base, piece), Sharing::Unlocked, Links::Trusted);
    if (!opened)
        throw EFOpenError(PiecePath(base, piece), opened.error());
    const bool recovery = piece.kind == Piece::Kind::Recovery;
    // The input only carries the descriptor's number, so held has to outlive the coding. A
    // recovery file's length leaves out the header, which PieceBytes would count.
    CodeInput input{.fd = opened->file.Fd(),
                    .offset = recovery ? static_cast<std::int64_t>(kRecoveryHeaderBytes) : 0,
                    .length = recovery ? set.segmentBytes : PieceBytes(set, piece),
                    .path = PiecePath(base, piece)};
    held.push_back(std::move(opened->file));
    return input;
}

std::vector<std::uint8_t> ParityRows(int data, int parity) {
    const std::vector<std::uint8_t> matrix = CodeMatrix(data, parity);
    return {matrix.begin() + data * data, matrix.end()};
}

std::vector<std::uint8_t> RebuildRows(int data, int parity, const std::vector<int>& known,
                                      const std::vector<int>& wanted) {
    const std::vector<std::uint8_t> matrix = CodeMatrix(data, parity);
    const auto k = static_cast<std::size_t>(data);
    // The known pieces are the code's matrix at their rows times the data;
    // its inverse gives the data back from them.
    std::vector<std::uint8_t> knownRows(k * k), inverse(k * k);
    for (std::size_t i = 0; i < k; ++i)
        std::copy_n(matrix.begin() + known[i] * data, k, knownRows.begin() + i * k);
    // Every square of a Cauchy matrix, with the identity above it, is
    // invertible: that is what makes any data pieces enough.
    if (gf_invert_matrix(knownRows.data(), inverse.data(), data) != 0)
        throw std::logic_error("a recovery code's matrix is not invertible");
    // Each wanted row times the inverse, so that it applies to the known pieces directly. With
    // data 2, known {1, 2}, wanted {0} and a parity row (a, b), the result is (b/a, 1/a): the lost
    // segment is (b * other segment + parity) / a, where + is XOR.
    std::vector<std::uint8_t> rows(wanted.size() * k, 0);
    for (std::size_t w = 0; w < wanted.size(); ++w) {
        const std::uint8_t* row = matrix.data() + wanted[w] * data;
        for (std::size_t column = 0; column < k; ++column) {
            std::uint8_t sum = 0;
            for (std::size_t t = 0; t < k; ++t)
                sum ^= gf_mul(row[t], inverse[t * k + column]);
            rows[w * k + column] = sum;
        }
    }
    return rows;
}

} // namespace partwright
