/*
 * Reports on a set without joining it: the main file's contents go to the report first, then the
 * checksum list if there is one, then the segments. With an undamaged list the segment findings
 * pass through a verifying report, backed by hashing workers; otherwise they go straight to the
 * caller's report.
 */
#include "ChecksumVerifier.h"
#include "HeldMainFile.h"
#include "OutOfMemory.h"
#include "Place.h"
#include "SegmentsInFolder.h"
#include "VerifyingReport.h"

#include <partwright/ChecksumList.h>
#include <partwright/SetInspection.h>

namespace partwright {

std::optional<MainFileContents> InspectSet(const std::string& mainFilePath, SetReport& report,
                                           const std::atomic<bool>* stop) {
    return ReportingOutOfMemory([&]() -> std::optional<MainFileContents> {
        // Held while the segments are looked at, as a join holds it, so that
        // no split rewrites the set meanwhile.
        const HeldMainFile mainFile = ReadAndHoldMainFile(mainFilePath);
        // Not a main file: the report hears nothing at all.
        if (!mainFile.contents)
            return std::nullopt;
        report.MainFile(*mainFile.contents);
        const Place target(mainFile.contents->recreatedPath);
        const std::int32_t count = mainFile.contents->segmentCount;
        ChecksumVerifier verifier(target.Path(), count);
        // A damaged list is reported with its damage, and the segments are then inspected without
        // hashing.
        if (!verifier.HasList() || !verifier.ListDamage().empty()) {
            if (verifier.HasList())
                report.ChecksumList(ChecksumListName(target.Path()), verifier.ListDamage());
            InspectSegments(target, count, Probe::Open, report, stop);
            return mainFile.contents;
        }
        report.ChecksumList(ChecksumListName(target.Path()), {});
        // Declared after verifier, so the pool is destroyed before the verifier that was started
        // on it.
        WorkerPool hashers(UsefulWorkers(kMostHashWorkers));
        verifier.Start(hashers);
        VerifyingReport verifying(report, verifier, ChecksumListName(target.Path()));
        InspectSegments(target, count, Probe::Open, verifying, stop);
        return mainFile.contents;
    });
}

} // namespace partwright
