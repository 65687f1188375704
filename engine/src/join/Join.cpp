#include "failures/CurrentFiles.h"
#include "failures/Ending.h"
#include "failures/OutOfMemory.h"
#include "files/Buffer.h"
#include "files/File.h"
#include "files/FileBlocks.h"
#include "files/OpenedFile.h"
#include "files/PendingFile.h"
#include "files/Place.h"
#include "files/ReplacedFile.h"
#include "files/Streams.h"
#include "files/System.h"
#include "format/HeldMainFile.h"
#include "hashing/ChecksumVerifier.h"
#include "hashing/CopyVerifier.h"
#include "inspection/LeftOvers.h"
#include "inspection/SegmentSizeRule.h"
#include "inspection/SegmentsInFolder.h"
#include "join/JoinRebuild.h"
#include "join/JoinedSet.h"
#include "work/Copy.h"
#include "work/Progress.h"
#include "work/Stop.h"

#include <partwright/ChecksumListName.h>
#include <partwright/Failure.h>
#include <partwright/FileSystemRoom.h>
#include <partwright/Join.h>
#include <partwright/MainFile.h>
#include <partwright/Messages.h>
#include <partwright/Paths.h>
#include <partwright/SetInspection.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

namespace partwright {

namespace {

// The refusal of a join for which fd's file system has no room for total
// bytes: with the figures, where they can be had.
Ending RefuseForRoom(Feedback& feedback, const std::string& path, int fd, std::int64_t total) {
    const Cause cause = Cause::System(errno);
    if (const auto room = RoomOf(fd)) {
        // What the refused room-setting may have kept is given back with the
        // file, and so counts as free.
        struct stat status;
        const std::uint64_t held =
            sys::Fstat(fd, &status) == 0 ? static_cast<std::uint64_t>(status.st_blocks) * 512 : 0;
        const auto bytes = static_cast<std::uint64_t>(total);
        feedback.NotEnoughRoom(path, (bytes + room->unit - 1) / room->unit * room->unit,
                               room->freeBytes + held);
    }
    return Refuse(feedback, path, cause);
}

Ending Unverified(const CopyVerifier::Mismatch& mismatch, const Place& set) {
    return partwright::Unverified(mismatch.number, mismatch.outcome, set);
}

// thorough: every segment of a set with recovery files is compared with the
// list before the copy, so that damaged ones come rebuilt; else only those
// missing or of a wrong size, and damaged sets redo (where the copy finds a
// segment that does not match the list, and rebuilding may help).
Ending Join(const std::string& fileName, Feedback& feedback, const JoinOptions& options,
            CurrentFiles& current, bool thorough, bool& redo) {
    feedback.SetPosition(0);
    const Place mainFilePlace(fileName);
    HeldMainFile mainFile;
    if (auto refusal = HoldMainFileToJoin(mainFilePlace, options.codePage, feedback, mainFile))
        return *refusal;
    const auto& contents = mainFile.contents;
    const std::int32_t count = contents->segmentCount;
    // The segments lie beside the main file, under the recreated file's name;
    // the recreated file goes there too unless an output folder is given.
    const Place set = SetOf(mainFilePlace, mainFile);
    std::optional<Place> elsewhere;
    if (!options.outputFolder.empty())
        elsewhere.emplace(PathInFolder(options.outputFolder,
                                       FileNamePart(contents->recreatedPath, kFolderDelimiters)));
    const Place& target = elsewhere ? *elsewhere : set;
    for (const auto& path : RemoveLeftOvers(set, true))
        feedback.RemovedLeftOver(path);
    if (elsewhere) {
        for (const auto& path : RemoveLeftOvers(target, false))
            feedback.RemovedLeftOver(path);
    }
    ReplacedFile replaced;
    if (const auto free = replaced.LookAt(target, mainFile.identity); !free)
        return Refuse(feedback, target.Path(), free.error());
    // A set with recovery files joins whole what it has lost and they rebuild.
    const JoinRebuild rebuild = JoinRebuild::For(fileName, set, count, options.stop, thorough, options.codePage);
    const auto unverified = [&](const CopyVerifier::Mismatch& mismatch) {
        redo = !thorough && rebuild.MayHelp() &&
               mismatch.outcome.state == ChecksumVerifier::Outcome::State::Damaged;
        return Unverified(mismatch, set);
    };
    CheckedSegments check;
    if (auto refusal = CheckSegments(
            set, count, replaced.Exists() ? std::optional(replaced.Identity()) : std::nullopt,
            options.stop, check, &rebuild))
        return *refusal;
    const std::int64_t total = check.total;
    // A segment of this very set is locked as the copy reaches it.
    if (check.watchedNumber == 0) {
        if (const auto held = replaced.Hold(); !held)
            return Refuse(feedback, target.Path(), held.error());
    }
    ChecksumVerifier verifier(set, count);
    if (auto refusal = ListRefusal(verifier, feedback, set))
        return *refusal;

    const Buffer buffer = MakeBuffer(kCopyBufferSize);
    PendingFile output = PendingFile::Create(target, target.Name());
    if (!output.IsOpen())
        return Refuse(feedback, target.Path(), output.Why());
    // After the file, so that its workers are done before the file goes.
    std::optional<CopyVerifier> written;
    if (verifier.HasList())
        written.emplace(verifier, output.Fd(), options.stop);

    // Room for the whole file, set aside at once: far cheaper than block by
    // block as the copy goes.
    // Not where the copy shares the segments' blocks: room set aside would
    // be blocks found only to be given back.
    bool preallocated = false;
    if (total > 0 && !SharesBlocks(output.Fd())) {
        preallocated = Preallocate(output.Fd(), total);
        // The file system's own word that the file cannot fit: refused
        // before a byte is copied, not once the copy has filled the disk.
        if (!preallocated && (errno == ENOSPC || errno == EDQUOT))
            return RefuseForRoom(feedback, target.Path(), output.Fd(), total);
    }
    current.writing = target.Path();

    Copier copier(std::span<char>(buffer.get(), kCopyBufferSize), CopyStrategy::InFileCopy,
                  options.stop);
    std::int64_t done = 0;
    const auto inTheFile = [&] { return done - static_cast<std::int64_t>(copier.Held()); };
    for (std::int64_t number = 1; number <= count; ++number) {
        StopIfAsked(options.stop);
        try {
            std::int64_t size = 0;
            if (rebuild.Rebuilds(number)) {
                copier.Flush(output.Fd());
                rebuild.WriteInto(number, output.Fd(), set, options.stop);
                size = rebuild.SizeOf(number);
                feedback.SegmentRebuilt(SegmentPath(set, number), rebuild.Damaged(number));
            } else {
                OpenedFile segment = OpenSegment(set, number);
                current.reading = SegmentPath(set, number);
                replaced.Takes(segment.file.Fd());
                if (copier.Gather(segment.file.Fd(), output.Fd(), segment.size) < segment.size)
                    throw EReadError();
                static_cast<void>(segment.file.Close()); // read only: nothing to lose
                size = segment.size;
            }
            done += size;
            if (written) {
                written->Copied(size);
                if (const auto mismatch = written->Written(inTheFile()))
                    return unverified(*mismatch);
            }
        } catch (const Stopped&) {
            throw;
        } catch (const Failure&) {
            // The hashing runs behind the copy: a segment before this one
            // that does not match the list is the first failure.
            if (written) {
                copier.Flush(output.Fd());
                if (const auto mismatch = written->Finish(done))
                    return unverified(*mismatch);
            }
            throw;
        }
        StepProgress(feedback, 100 / count);
        feedback.BytesDone(static_cast<std::uint64_t>(done), static_cast<std::uint64_t>(total));
    }
    copier.Flush(output.Fd());
    if (written) {
        if (const auto mismatch = written->Finish(done))
            return unverified(*mismatch);
    }

    // Segments that shrank since the check: no room may stay set aside.
    if (preallocated && done < total)
        if (const auto cut = TruncateTo(output.Fd(), done); !cut)
            throw EWriteError(cut.error());
    StopIfAsked(options.stop);
    if (const auto passed = replaced.PassOn(output.Fd()); !passed)
        return Refuse(feedback, target.Path(), passed.error());
    // A file that replaces another is on the disk before it takes the name,
    // so that a crash at any instant leaves the old file or the whole new
    // one. A new name needs no flush: a crash that takes it loses nothing,
    // as the set remains.
    const bool replacing = replaced.Exists();
    if (replacing)
        output.Flush();
    StopIfAsked(options.stop);
    // From here on a stop no longer undoes the join: the file takes its name
    // and the join says so, so that a stop has one outcome.
    if (options.committing != nullptr)
        options.committing->store(true);
    if (const auto committed = output.Commit(); !committed)
        return Refuse(feedback, target.Path(), committed.error());
    if (replacing)
        output.FlushFolder();
    feedback.FileMade(target.Path());
    if (replaced.OtherNames() > 0)
        feedback.ReplacedFileHadOtherNames(target.Path(), replaced.OtherNames());
    if (const auto owner = replaced.KeptFromOwner())
        feedback.NotGivenToOwner(target.Path(), *owner);
    return Success(texts::kComplete);
}

} // namespace

bool JoinFile(const std::string& fileName, Feedback& feedback, const JoinOptions& options) {
    CurrentFiles current;
    return Show(feedback, ReportingOutOfMemory([&] {
                    return NamingCurrentFiles(current, [&] {
                        bool redo = false;
                        const Ending ending =
                            Join(fileName, feedback, options, current, false, redo);
                        return redo ? Join(fileName, feedback, options, current, true, redo)
                                    : ending;
                    });
                }));
}

} // namespace partwright
