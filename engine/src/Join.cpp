#include "Buffer.h"
#include "ChecksumVerifier.h"
#include "Copy.h"
#include "CopyVerifier.h"
#include "CurrentFiles.h"
#include "Ending.h"
#include "File.h"
#include "HeldMainFile.h"
#include "LeftOvers.h"
#include "OutOfMemory.h"
#include "PendingFile.h"
#include "Place.h"
#include "Progress.h"
#include "ReplacedFile.h"
#include "SegmentSizeRule.h"
#include "SegmentsInFolder.h"
#include "Stop.h"
#include "Streams.h"
#include "System.h"

#include <partwright/ChecksumList.h>
#include <partwright/Failure.h>
#include <partwright/FileSystemRoom.h>
#include <partwright/Join.h>
#include <partwright/MainFile.h>
#include <partwright/Paths.h>
#include <partwright/SetInspection.h>
#include <partwright/Texts.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

namespace partwright {

namespace {

// Up to this many segments, the check opens and locks each one, so that a
// segment that another process holds stops the join before anything is
// copied. A larger set is checked by looking each name up, which costs a
// third as much: with a hundred thousand segments the check would otherwise
// take longer than the copy. A segment that is locked, or that the system
// will not let us read for a reason its mode does not show, then stops the
// join when its turn comes, with the same failure, and nothing is left
// behind either.
constexpr std::int64_t kSegmentsOpenedByTheCheck = 1000;

std::string SegmentPath(const Place& target, std::int64_t number) {
    return SegmentFileName(target.Path(), static_cast<std::int32_t>(number));
}

// Opens segment k beside the recreated file, as the join copies it, or
// throws the open failure naming it.
OpenedFile OpenSegment(const Place& target, std::int64_t number) {
    const auto k = static_cast<std::int32_t>(number);
    OpenedFile segment = OpenForReading(target.Folder(), SegmentFileName(target.Name(), k),
                                        Sharing::None, Links::Trusted);
    if (!segment)
        throw EFOpenError(SegmentPath(target, number), segment.cause);
    return segment;
}

// Before anything is created: throws the open failure of the first segment
// that the join could not read, refuses a set that no split can have
// written (a segment empty, or of another size than segment 1 where it must
// not be), and sums the sizes of the others. Notes whether one of them is
// the file that the recreated name holds now.
class SegmentsCheck : public SetReport {
public:
    SegmentsCheck(const Place& target, const ReplacedFile& replaced)
        : m_target(target), m_replaced(replaced) {}

    // Looks at segments 1 to count; the Error box of the first segment whose
    // size does not fit, else nothing.
    std::optional<Ending> Run(std::int32_t count, const std::atomic<bool>* stop) {
        try {
            InspectSegments(m_target, count,
                            count <= kSegmentsOpenedByTheCheck ? Probe::Open : Probe::LookUp, *this,
                            stop);
        } catch (const Misshapen& misshapen) {
            return Refusal(misshapen.text);
        }
        return std::nullopt;
    }

    void Segment(const SegmentFound& segment) override {
        if (segment.state != SegmentState::Present)
            throw EFOpenError(segment.path, segment.cause);
        // Thrown to end the walk at once: the segments after it do not matter.
        if (segment.sizeState != SizeState::Fits)
            throw Misshapen{texts::MisshapenSegment(segment)};
        m_total += segment.size;
        if (m_replaced.Exists() &&
            m_replaced.Identity() ==
                FileIdentity{static_cast<dev_t>(segment.device), static_cast<ino_t>(segment.inode)})
            m_replacedIsASegment = true;
    }
    void Missing(std::int32_t first, std::int32_t) override {
        throw EFOpenError(SegmentPath(m_target, first), ENOENT);
    }
    std::int64_t Total() const { return m_total; }
    bool ReplacedIsASegment() const { return m_replacedIsASegment; }

private:
    struct Misshapen {
        std::string text;
    };

    const Place& m_target;
    const ReplacedFile& m_replaced;
    std::int64_t m_total = 0;
    bool m_replacedIsASegment = false;
};

Ending Refuse(Feedback& feedback, const std::string& path, const Cause& cause) {
    feedback.Refusing(path, cause);
    return Refusal(texts::kCantRecreate);
}

// The refusal of a join for which fd's file system has no room for total
// bytes: with the figures, where they can be had.
Ending RefuseForRoom(Feedback& feedback, const std::string& path, int fd, std::int64_t total) {
    const Cause cause = Cause::System(errno);
    if (const auto room = RoomOf(fd)) {
        // What the refused room-setting may have kept is given back with the
        // file, and so counts as free.
        struct stat status;
        const std::uint64_t held = sys::System().fstat(fd, &status) == 0
                                       ? static_cast<std::uint64_t>(status.st_blocks) * 512
                                       : 0;
        const auto bytes = static_cast<std::uint64_t>(total);
        feedback.NotEnoughRoom(path, (bytes + room->unit - 1) / room->unit * room->unit,
                               room->freeBytes + held);
    }
    return Refuse(feedback, path, cause);
}

// The Error box of a segment whose range of the new file is not the list's.
Ending Unverified(const CopyVerifier::Mismatch& mismatch, const Place& set) {
    if (mismatch.outcome.state == ChecksumVerifier::Outcome::State::ListDamaged)
        return Refusal(mismatch.outcome.reason);
    return Refusal(texts::DamagedSegment(SegmentPath(set, mismatch.number)));
}

Ending Join(const std::string& fileName, Feedback& feedback, const JoinOptions& options,
            CurrentFiles& current) {
    feedback.SetPosition(0);
    // Held alone to the end, so that no split of this set starts while we
    // copy it, and no second join of it writes beside us.
    const HeldMainFile mainFile = ReadAndHoldMainFile(fileName, Sharing::None);
    const auto& contents = mainFile.contents;
    if (!contents)
        return Refusal(texts::kCorrupted);
    if (mainFile.lockedElsewhere)
        return Refuse(feedback, fileName, Cause::InUse());
    const std::int32_t count = contents->segmentCount;
    // The segments lie beside the main file, under the recreated file's name;
    // the recreated file goes there too unless an output folder is given.
    const Place set(contents->recreatedPath);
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
    if (const Cause cause = replaced.LookAt(target, mainFile.identity); cause.IsKnown())
        return Refuse(feedback, target.Path(), cause);
    SegmentsCheck check(set, replaced);
    if (auto refusal = check.Run(count, options.stop))
        return *refusal;
    const std::int64_t total = check.Total();
    // A segment of this very set is locked as the copy reaches it.
    if (!check.ReplacedIsASegment()) {
        if (const Cause cause = replaced.Hold(); cause.IsKnown())
            return Refuse(feedback, target.Path(), cause);
    }
    ChecksumVerifier verifier(set.Path(), count);
    if (verifier.ListLeftAside())
        feedback.ChecksumListLeftAside(ChecksumListName(set.Path()));
    if (!verifier.ListDamage().empty())
        return Refusal(verifier.ListDamage());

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
            OpenedFile segment = OpenSegment(set, number);
            current.reading = SegmentPath(set, number);
            replaced.Takes(segment.file.Fd());
            if (copier.Gather(segment.file.Fd(), output.Fd(), segment.size) < segment.size)
                throw EReadError();
            segment.file.Close();
            done += segment.size;
            if (written) {
                written->Copied(segment.size);
                if (const auto mismatch = written->Written(inTheFile()))
                    return Unverified(*mismatch, set);
            }
        } catch (const Stopped&) {
            throw;
        } catch (const Failure&) {
            // The hashing runs behind the copy: a segment before this one
            // that does not match the list is the first failure.
            if (written) {
                copier.Flush(output.Fd());
                if (const auto mismatch = written->Finish(done))
                    return Unverified(*mismatch, set);
            }
            throw;
        }
        StepProgress(feedback, 100 / count);
        feedback.BytesDone(static_cast<std::uint64_t>(done), static_cast<std::uint64_t>(total));
    }
    copier.Flush(output.Fd());
    if (written) {
        if (const auto mismatch = written->Finish(done))
            return Unverified(*mismatch, set);
    }

    // Segments that shrank since the check: no room may stay set aside.
    if (preallocated && done < total && !TruncateTo(output.Fd(), done))
        throw EWriteError(Cause::System(errno));
    StopIfAsked(options.stop);
    if (const Cause cause = replaced.PassOn(output.Fd()); cause.IsKnown())
        return Refuse(feedback, target.Path(), cause);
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
    if (const Cause cause = output.Commit(); cause.IsKnown())
        return Refuse(feedback, target.Path(), cause);
    if (replacing)
        output.FlushFolder();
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
                    return NamingCurrentFiles(
                        current, [&] { return Join(fileName, feedback, options, current); });
                }));
}

} // namespace partwright
