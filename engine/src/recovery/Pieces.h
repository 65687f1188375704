#pragma once

#include "files/File.h"
#include "recovery/ColumnCode.h"
#include "recovery/RecoveryHeader.h"
#include "recovery/RecoveryLayout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace partwright {

class Place;

// A piece's name in its set's folder, and its path for failures.
std::string PieceName(const Place& base, const Piece& piece);
std::string PiecePath(const Place& base, const Piece& piece);

// Opens piece of set as a code's input: a segment's bytes, a recovery
// file's parity bytes. The file is kept in held. Throws EFOpenError.
CodeInput OpenPiece(const Place& base, const RecoveryHeader& set, const Piece& piece,
                    std::vector<File>& held);

// The rows of a group's Cauchy matrix (over GF(2^8), as ISA-L's
// gf_gen_cauchy1_matrix makes it) for the parity pieces of a group of data
// segments and parity recovery files: parity rows of data coefficients.
std::vector<std::uint8_t> ParityRows(int data, int parity);

// The coefficients that make the pieces at rows wanted of a group from the
// pieces at rows known (data of them, each row of the group's code: the data
// segments, then the parity): wanted.size() rows of data.
std::vector<std::uint8_t> RebuildRows(int data, int parity, const std::vector<int>& known,
                                      const std::vector<int>& wanted);

} // namespace partwright
