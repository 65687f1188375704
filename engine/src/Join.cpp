#include "Buffer.h"
#include "ChecksumVerifier.h"
#include "Copy.h"
#include "CurrentFiles.h"
#include "File.h"
#include "HeldMainFile.h"
#include "OutOfMemory.h"
#include "PendingFile.h"
#include "Place.h"
#include "Progress.h"
#include "SegmentsInFolder.h"
#include "Stop.h"
#include "System.h"

#include <partwright/Failure.h>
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

// Why the recreated file could not take its name: a folder's, a file's that
// we may not write, or in a folder that we may not write to. No cause when
// it could.
Cause WhyCannotRecreate(const Place& target) {
    if (!target.FolderIsOpen())
        return target.FolderCause();
    const int folder = target.Folder();
    struct stat status;
    if (sys::System().statAt(folder, target.Name().c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(status.st_mode))
            return Cause::System(EISDIR);
        if (S_ISREG(status.st_mode) &&
            sys::System().access(folder, target.Name().c_str(), W_OK) != 0)
            return Cause::System(errno);
    } else if (errno != ENOENT) {
        return Cause::System(errno);
    }
    if (sys::System().access(folder, ".", W_OK | X_OK) != 0)
        return Cause::System(errno);
    return {};
}

std::string SegmentPath(const Place& target, std::int64_t number) {
    return SegmentFileName(target.Path(), static_cast<std::int32_t>(number));
}

// Opens segment k beside the recreated file, as the join copies it, or
// throws the open failure naming it.
OpenedFile OpenSegment(const Place& target, std::int64_t number) {
    const auto k = static_cast<std::int32_t>(number);
    OpenedFile segment =
        OpenForReading(target.Folder(), SegmentFileName(target.Name(), k), Sharing::None);
    if (!segment)
        throw EFOpenError(SegmentPath(target, number), segment.cause);
    return segment;
}

// Before anything is created: throws the open failure of the first segment
// that the join could not read, and sums the sizes of the others.
class SegmentsCheck : public SetReport {
public:
    explicit SegmentsCheck(const Place& target) : m_target(target) {}

    void Segment(const SegmentFound& segment) override {
        if (segment.state != SegmentState::Present)
            throw EFOpenError(segment.path, segment.cause);
        m_total += segment.size;
    }
    void Missing(std::int32_t first, std::int32_t) override {
        throw EFOpenError(SegmentPath(m_target, first), ENOENT);
    }
    std::int64_t Total() const { return m_total; }

private:
    const Place& m_target;
    std::int64_t m_total = 0;
};

std::int64_t CheckSegments(const Place& target, std::int32_t count, const std::atomic<bool>* stop) {
    SegmentsCheck check(target);
    InspectSegments(target, count, count <= kSegmentsOpenedByTheCheck ? Probe::Open : Probe::LookUp,
                    check, stop);
    return check.Total();
}

// The new file keeps the permissions of a file it replaces.
Cause TakePermissions(const Place& target, int fd) {
    struct stat status;
    if (sys::System().statAt(target.Folder(), target.Name().c_str(), &status,
                             AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode))
        return {};
    if (sys::System().fchmod(fd, status.st_mode & 0777) != 0)
        return Cause::System(errno);
    return {};
}

bool Refuse(Feedback& feedback, const Place& target, const Cause& cause) {
    feedback.Refusing(target.Path(), cause);
    feedback.ShowMessage(MessageKind::Error, texts::kCantRecreate);
    return false;
}

// Whether segment number matches the set's list; else its Error box is shown.
bool Verified(ChecksumVerifier& verifier, std::int64_t number, const Place& target,
              Feedback& feedback) {
    using State = ChecksumVerifier::Outcome::State;
    const auto outcome = verifier.Verify(number);
    switch (outcome.state) {
    case State::Ok:
        return true;
    case State::Missing:
        // Gone since the copy opened it.
        throw EFOpenError(SegmentPath(target, number), outcome.cause);
    case State::Damaged:
        feedback.ShowMessage(MessageKind::Error,
                             texts::DamagedSegment(SegmentPath(target, number)));
        return false;
    case State::ListDamaged:
        feedback.ShowMessage(MessageKind::Error, outcome.reason);
        return false;
    }
    return false;
}

bool Join(const std::string& fileName, Feedback& feedback, const JoinOptions& options,
          CurrentFiles& current) {
    feedback.SetPosition(0);
    // Held to the end, so that no split of this set starts while we copy it.
    const HeldMainFile mainFile = ReadAndHoldMainFile(fileName);
    const auto& contents = mainFile.contents;
    if (!contents) {
        feedback.ShowMessage(MessageKind::Error, texts::kCorrupted);
        return false;
    }
    const std::int32_t count = contents->segmentCount;
    // The segments lie beside the main file, under the recreated file's name;
    // the recreated file goes there too unless an output folder is given.
    const Place set(contents->recreatedPath);
    std::optional<Place> elsewhere;
    if (!options.outputFolder.empty())
        elsewhere.emplace(PathInFolder(options.outputFolder,
                                       FileNamePart(contents->recreatedPath, kFolderDelimiters)));
    const Place& target = elsewhere ? *elsewhere : set;
    if (const Cause cause = WhyCannotRecreate(target); cause.IsKnown())
        return Refuse(feedback, target, cause);
    const std::int64_t total = CheckSegments(set, count, options.stop);
    ChecksumVerifier verifier(set.Path(), count);
    if (!verifier.ListDamage().empty()) {
        feedback.ShowMessage(MessageKind::Error, verifier.ListDamage());
        return false;
    }
    // After the verifier, so that its workers are done before it goes.
    std::optional<WorkerPool> hashers;
    if (verifier.HasList()) {
        hashers.emplace(UsefulWorkers(kMostHashWorkers));
        verifier.Start(*hashers);
    }

    const Buffer buffer = MakeBuffer(kCopyBufferSize);
    PendingFile output = PendingFile::Create(target, target.Name());
    if (!output.IsOpen())
        return Refuse(feedback, target, output.Why());

    // Room for the whole file, set aside at once: far cheaper than block by
    // block as the copy goes.
    const bool preallocated = total > 0 && Preallocate(output.Fd(), total);
    current.writing = target.Path();

    Copier copier(std::span<char>(buffer.get(), kCopyBufferSize), CopyStrategy::InFileCopy,
                  options.stop);
    std::int64_t done = 0;
    for (std::int64_t number = 1; number <= count; ++number) {
        StopIfAsked(options.stop);
        OpenedFile segment = OpenSegment(set, number);
        current.reading = SegmentPath(set, number);
        if (copier.Gather(segment.file.Fd(), output.Fd(), segment.size) < segment.size)
            throw EReadError();
        segment.file.Close();
        if (verifier.HasList() && !Verified(verifier, number, set, feedback))
            return false;
        done += segment.size;
        StepProgress(feedback, 100 / count);
        feedback.BytesDone(static_cast<std::uint64_t>(done), static_cast<std::uint64_t>(total));
    }
    copier.Flush(output.Fd());

    // Segments that shrank since the check: no room may stay set aside.
    if (preallocated && done < total && !TruncateTo(output.Fd(), done))
        throw EWriteError(Cause::System(errno));
    StopIfAsked(options.stop);
    if (const Cause cause = TakePermissions(target, output.Fd()); cause.IsKnown())
        return Refuse(feedback, target, cause);
    if (const Cause cause = output.Commit(); cause.IsKnown())
        return Refuse(feedback, target, cause);
    feedback.ShowMessage(MessageKind::Information, texts::kComplete);
    return true;
}

} // namespace

bool JoinFile(const std::string& fileName, Feedback& feedback, const JoinOptions& options) {
    CurrentFiles current;
    return ReportingOutOfMemory([&] {
        return NamingCurrentFiles(current,
                                  [&] { return Join(fileName, feedback, options, current); });
    });
}

} // namespace partwright
