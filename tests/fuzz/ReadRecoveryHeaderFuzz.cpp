// libFuzzer target: any bytes as the start of a recovery file. The header
// reader must not crash, must take only what it can describe again byte for
// byte, and must give only sets whose pieces and groups are in range.
#include "recovery/Rebuild.h"
#include "recovery/RecoveryHeader.h"
#include "recovery/RecoveryLayout.h"

#include <partwright/RecoveryFiles.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <span>
#include <string>

namespace {

[[noreturn]] void Disagree(const char* what) {
    std::fprintf(stderr, "recovery header reader: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace partwright;
    std::string problem;
    const auto header = DecodeRecoveryHeader(std::span(data, size), problem);
    if (!header) {
        if (problem.empty())
            Disagree("refused a header without saying why");
        return 0;
    }
    if (!problem.empty())
        Disagree("took a header and named a problem");
    // Only the header's own bytes say what it is: written again, they are
    // what was read.
    const auto again = EncodeRecoveryHeader(*header);
    if (size < again.size() || !std::equal(again.begin(), again.end(), data))
        Disagree("took a header that it would not write");
    if (!RecoveryCountFits(header->recoveryFiles, header->segments))
        Disagree("took a count of recovery files out of range");
    const RecoveryLayout layout = RecoveryLayout::Of(*header);
    if (layout.Groups() < 1 || header->recoveryFiles % layout.Groups() != 0)
        Disagree("took groups that do not divide the recovery files");
    // The largest group and the last segment: every size a reader derives.
    if (layout.DataIn(0) + layout.ParityIn(0) > 255 || layout.DataIn(layout.Groups() - 1) < 1)
        Disagree("took a group out of range");
    const std::int64_t last = PieceBytes(*header, {Piece::Kind::Segment, header->segments});
    if (last < 1 || last > header->segmentBytes)
        Disagree("took sizes whose last segment is out of range");
    if (PieceBytes(*header, {Piece::Kind::Recovery, 1}) <= header->segmentBytes)
        Disagree("took a segment size that a recovery file cannot hold");
    return 0;
}
