#include "HeldMainFile.h"
#include "OutOfMemory.h"
#include "Place.h"
#include "SegmentsInFolder.h"

#include <partwright/SetInspection.h>

namespace partwright {

std::optional<MainFileContents> InspectSet(const std::string& mainFilePath, SetReport& report,
                                           const std::atomic<bool>* stop) {
    return ReportingOutOfMemory([&]() -> std::optional<MainFileContents> {
        // Held while the segments are looked at, as a join holds it, so that
        // no split rewrites the set meanwhile.
        const HeldMainFile mainFile = ReadAndHoldMainFile(mainFilePath);
        if (!mainFile.contents)
            return std::nullopt;
        report.MainFile(*mainFile.contents);
        const Place target(mainFile.contents->recreatedPath);
        InspectSegments(target, mainFile.contents->segmentCount, Probe::Open, report, stop);
        return mainFile.contents;
    });
}

} // namespace partwright
