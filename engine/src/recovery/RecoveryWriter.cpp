/*
 * Makes a set's recovery files from its segments, one group of the layout after another, and
 * removes those an earlier set left. WriteGroup opens the group's segments as inputs, starts a new
 * file with its header for each parity piece, lets RunCode fill them and names them last. A
 * failure in a later group therefore leaves the files of earlier groups in place under their
 * names.
 */
#include "recovery/RecoveryWriter.h"

#include "files/NewFile.h"
#include "files/Place.h"
#include "files/System.h"
#include "recovery/ColumnCode.h"
#include "recovery/Pieces.h"
#include "recovery/RecoveryLayout.h"
#include "recovery/RecoveryReading.h"

#include <partwright/Failure.h>
#include <partwright/RecoveryFiles.h>
#include <partwright/WriteAll.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace partwright {

namespace {

// The recovery files of one group, made and written, and named once whole.
void WriteGroup(const Place& base, const RecoveryHeader& set, const RecoveryLayout& layout,
                std::int32_t group, mode_t mode, const FolderRules& rules,
                const std::atomic<bool>* stop) {
    std::vector<File> held;
    std::vector<CodeInput> inputs;
    std::vector<Piece> parity;
    // PiecesOf gives row order, segments first, so inputs and parity keep the order of the code's
    // rows. With 500 segments and 4 recovery files there are 2 groups: group 0 has segments 1, 3,
    // ... 499 as its 250 inputs, and recovery files 1 and 3 as parity.
    for (const Piece& piece : layout.PiecesOf(group)) {
        if (piece.kind == Piece::Kind::Segment)
            inputs.push_back(OpenPiece(base, set, piece, held));
        else
            parity.push_back(piece);
    }

    std::vector<NewFile> files(parity.size());
    std::vector<CodeOutput> outputs;
    for (std::size_t i = 0; i < parity.size(); ++i) {
        const std::string path = PiecePath(base, parity[i]);
        Cause why;
        files[i] = NewFile::Create(base.Folder(), mode, why);
        if (!files[i].IsOpen())
            throw EFCreateError(path, why);
        RecoveryHeader own = set;
        own.index = parity[i].number;
        const auto header = EncodeRecoveryHeader(own);
        const int fd = files[i].Fd();
        // The header must go first: the parity that put writes later through the same descriptor
        // follows on from it.
        if (!WriteAll(fd, header.data(), header.size()))
            throw EWriteError(path, Cause::System(errno));
        // put runs inside RunCode, after this pass of the loop is over, so it captures fd and path
        // by value. The length is a full segment's even in the group that holds a shorter last
        // segment.
        outputs.push_back(
            {.length = set.segmentBytes, .put = [fd, path](std::span<const std::uint8_t> bytes) {
                 if (!WriteAll(fd, bytes.data(), bytes.size()))
                     throw EWriteError(path, Cause::System(errno));
             }});
    }
    RunCode(inputs, outputs,
            ParityRows(static_cast<int>(inputs.size()), static_cast<int>(parity.size())),
            set.segmentBytes, stop);
    // Reached only when RunCode has returned without throwing, so no file of the group has a name
    // before all of them are written.
    for (std::size_t i = 0; i < parity.size(); ++i)
        GiveName(files[i], base.Folder(), PieceName(base, parity[i]), PiecePath(base, parity[i]),
                 rules);
}

} // namespace

void WriteRecoveryFiles(const Place& base, const RecoveryHeader& set, mode_t mode,
                        const FolderRules& rules, const std::atomic<bool>* stop,
                        const std::function<void(std::int32_t)>& recoveryDone) {
    const RecoveryLayout layout = RecoveryLayout::Of(set);
    // Group g makes recovery files g + 1, g + 1 + groups, ...: after it, the
    // files up to g + 1 are all whole.
    for (std::int32_t group = 0; group < layout.Groups(); ++group) {
        WriteGroup(base, set, layout, group, mode, rules, stop);
        recoveryDone(group + 1);
    }
    // With 4 files in 2 groups, group 0 makes files 1 and 3 but reports only 1, and group 1 makes
    // 2 and 4 and reports 2. Files 3 and 4 are reported here, which keeps the numbers rising.
    for (std::int32_t number = layout.Groups() + 1; number <= layout.RecoveryFiles(); ++number)
        recoveryDone(number);
}

void RemoveOldRecoveryFiles(const Place& base, const FolderRules& rules) {
    // A few lost ones do not hide the rest; many names in a row with none of
    // ours end them, whatever count a header gives.
    constexpr std::int32_t kMissingInARow = 16;
    std::int32_t missing = 0;
    for (std::int32_t number = 1; number < std::numeric_limits<std::int32_t>::max(); ++number) {
        // The magic alone decides: a file that starts with it is removed even if the rest of its
        // header is damaged or gives another number.
        const RecoveryFileReading reading = ReadRecoveryFile(base, number);
        // Nothing of ours there: no file, another's file, a name too long.
        if (!reading.ours) {
            if (++missing >= kMissingInARow)
                return;
            continue;
        }
        missing = 0;
        const Piece piece{Piece::Kind::Recovery, number};
        const std::string name = PieceName(base, piece);
        if (LookAtName(base.Folder(), name, rules).refusal.IsKnown())
            continue;
        // A file that is already gone by now counts as removed.
        if (sys::Unlink(base.Folder(), name.c_str()) != 0 && errno != ENOENT)
            throw EFCreateError(PiecePath(base, piece), errno);
    }
}

} // namespace partwright
