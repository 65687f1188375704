/*
 * Looks over a whole set and tells report what it finds, in a fixed order: the main file,
 * left-overs removed, other names of the recreated file, the checksum list, the segments, and last
 * the main file's own digest. With a usable list the segments pass through VerifyingReport, which
 * adds the verifier's outcomes; without one they go straight to the caller's report. The result is
 * empty only where the main file gave no contents, and then nothing has been reported.
 */
#include "failures/OutOfMemory.h"
#include "files/Place.h"
#include "files/System.h"
#include "format/HeldMainFile.h"
#include "hashing/ChecksumVerifier.h"
#include "hashing/FileHash.h"
#include "inspection/LeftOvers.h"
#include "inspection/SegmentsInFolder.h"
#include "inspection/VerifyingReport.h"

#include <partwright/ChecksumListName.h>
#include <partwright/Failure.h>
#include <partwright/SetInspection.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace partwright {

std::optional<MainFileContents> InspectSet(const std::string& mainFilePath, SetReport& report,
                                           const std::atomic<bool>* stop,
                                           const std::string& codePage) {
    return ReportingOutOfMemory([&]() -> std::optional<MainFileContents> {
        // Not locked: a look at the set never stands in a join's way.
        const Place mainFilePlace(mainFilePath);
        const HeldMainFile mainFile =
            ReadAndHoldMainFile(mainFilePlace, Sharing::Unlocked, codePage);
        if (!mainFile.contents)
            return std::nullopt;
        report.MainFile(*mainFile.contents);
        const Place target = SetOf(mainFilePlace, mainFile);
        for (const auto& path : RemoveLeftOvers(target, true))
            report.RemovedLeftOver(path);
        struct stat status;
        // A failed look is passed over, and a symbolic link is not followed, so it never counts as
        // a regular file. With a link count of 3, 2 other names are reported.
        if (sys::StatAt(target.Folder(), target.Name().c_str(), &status, AT_SYMLINK_NOFOLLOW) ==
                0 &&
            S_ISREG(status.st_mode) && status.st_nlink > 1)
            report.RecreatedFileHasOtherNames(target.Path(), status.st_nlink - 1);
        const std::int32_t count = mainFile.contents->segmentCount;
        const std::string listPath = ChecksumListName(target.Path());
        ChecksumVerifier verifier(target, count);
        // Without a usable list the segments are still looked at, but no checksum is compared. A
        // set that simply has no list gets no word about it.
        if (!verifier.HasList() || verifier.ListDamage()) {
            if (verifier.ListLeftAside())
                report.ChecksumListLeftAside(listPath);
            else if (verifier.HasList())
                report.ChecksumList(listPath, verifier.ListDamage());
            InspectSegments(target, count, Probe::Open, report, stop);
            return mainFile.contents;
        }
        report.ChecksumList(listPath, std::nullopt);
        {
            // Started before the walk, as VerifyingReport takes the outcomes in number order while
            // the workers hash ahead.
            verifier.Start(stop);
            VerifyingReport verifying(report, verifier, listPath);
            InspectSegments(target, count, Probe::Open, verifying, stop);
            // A list that changed during the walk no longer vouches for the main file's digest
            // either, and a list may hold none.
            if (verifying.ListChanged() || !verifier.MainFileDigest())
                return mainFile.contents;
        }
        // The main file's own line, as sha256sum -c checks it.
        const auto hashed = HashFile(mainFilePlace.Folder(), mainFilePlace.Name(), StopFlags(stop));
        if (!hashed)
            throw EFOpenError(mainFilePath, hashed.error());
        report.MainFileChecked(mainFilePath, hashed->digest == *verifier.MainFileDigest()
                                                 ? ChecksumState::Matches
                                                 : ChecksumState::Differs);
        return mainFile.contents;
    });
}

} // namespace partwright
