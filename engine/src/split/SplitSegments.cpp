#include "split/SplitSegments.h"

#include "files/File.h"
#include "files/ReadSome.h"
#include "files/Streams.h"
#include "work/InOrder.h"
#include "work/Progress.h"
#include "work/WorkerPool.h"

#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Messages.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace partwright {

namespace {

// A task of small segments copies at least this much, so that handing it
// over costs little beside its work: a hundred thousand segments of 1 KB
// would otherwise take as many hand-overs between threads.
constexpr std::int64_t kBytesPerTask = 1024 * 1024;
// Each segment of a task holds a descriptor until it is named, in order, by
// the thread that owns the split.
constexpr std::int64_t kMostPerTask = 32;

// Every segment that a main file can count is full: the split may end only
// where the source does.
void RefuseIfTheSourceGoesOn(const SegmentSource& source) {
    char byte;
    const ssize_t got = source.sequential
                            ? ReadSome(source.fd, &byte, 1)
                            : ReadSomeAt(source.fd, &byte, 1,
                                         static_cast<off_t>(kMostSegments * source.segmentBytes));
    if (got < 0)
        throw EReadError(Cause::System(errno));
    if (got > 0)
        throw Failure(texts::kTooManySegments); // a source that grew while it was split
}

} // namespace

unsigned StreamsFor(const SegmentSource& source) {
    StreamFacts facts;
    facts.processors = UsefulWorkers(std::numeric_limits<unsigned>::max());
    facts.segmentBytes = source.segmentBytes;
    facts.sourceBytes = source.size;
    facts.sharesBlocks = source.sharesBlocks;
    // Only where more than one would pay does the disk need asking.
    if (SplitStreams(facts) == 1)
        return 1;
    facts.sourceRotates = OnRotatingDisk(source.fd);
    return SplitStreams(facts);
}

namespace {

// Whether a segment may have failed for want of what the other streams held
// at that moment: room on the disk, descriptors, memory. Alone it might
// have been made, as a split of one segment at a time would have made it.
bool ForWantOfWhatOthersHeld(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Failure& failed) {
        for (const int shortage : {ENOSPC, EDQUOT, EMFILE, ENFILE, ENOMEM, EAGAIN}) {
            if (failed.Why().Is(shortage))
                return true;
        }
        return false;
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The segments named so far, and their bytes.
struct Named {
    std::int64_t count = 0;
    std::int64_t bytes = 0;
};

// Copies the segments from named.count + 1 on, streams at once, and names
// and reports each in order. True once the source has ended; false where a
// segment failed for want of what the streams beside it held, which have
// been given up: the caller goes on from it alone.
bool WriteFrom(const SegmentSource& source, unsigned streams, Feedback& feedback,
               const std::atomic<bool>* stop, const std::function<void(std::int32_t)>& segmentDone,
               Named& named) {
    // Declared before the work, so that they outlive the tasks that use them.
    CopyKits kits(streams);
    // What is given up had no name yet, and goes with its result.
    InOrder<SegmentsCopied> work(streams, stop);
    const bool alone = work.Start() == 1;

    const std::int64_t perTask =
        alone ? 1 : std::clamp<std::int64_t>(kBytesPerTask / source.segmentBytes, 1, kMostPerTask);
    // The segments of the source as large as it was found. Beyond them (a
    // source that grew) one task at a time, once all before it came back
    // full.
    // Rounded up without adding to the size: a segment size in bytes may be
    // as large as an int64_t holds.
    const std::int64_t planned =
        source.size / source.segmentBytes + (source.size % source.segmentBytes != 0);
    std::int64_t next = named.count + 1;
    for (;;) {
        while (work.HasRoom() && next <= kMostSegments && (next <= planned || work.Empty())) {
            const std::int64_t left = next <= planned ? planned - next + 1 : perTask;
            const std::int64_t segments = std::min({perTask, left, kMostSegments - next + 1});
            work.Give([&source, &kits, first = next, segments](const StopFlags& flags, bool) {
                return CopySegments(source, first, segments, kits, flags);
            });
            next += segments;
        }
        if (work.Empty()) {
            RefuseIfTheSourceGoesOn(source);
            return true;
        }
        SegmentsCopied copied = work.TakeNext();
        for (std::size_t i = 0; i < copied.files.size(); ++i) {
            try {
                NameSegment(source, named.count + 1, copied.files[i]);
            } catch (...) {
                if (!alone && ForWantOfWhatOthersHeld(std::current_exception()))
                    return false;
                throw;
            }
            ++named.count;
            named.bytes += copied.lengths[i];
            segmentDone(static_cast<std::int32_t>(named.count));
            // A source that was empty when opened and has grown since (or a
            // stream): each of its segments is all of what was expected.
            StepProgress(feedback, source.size > 0 ? copied.lengths[i] * 100 / source.size : 100);
            feedback.BytesDone(static_cast<std::uint64_t>(named.bytes),
                               static_cast<std::uint64_t>(source.size));
        }
        // Leaving abandons what is still given out: the segments beyond the
        // end or the failure, which no split one at a time would have made.
        if (copied.failure) {
            if (!alone && ForWantOfWhatOthersHeld(copied.failure))
                return false;
            std::rethrow_exception(copied.failure);
        }
        if (copied.end)
            return true;
    }
}

} // namespace

std::int32_t WriteSegments(const SegmentSource& source, unsigned streams, Feedback& feedback,
                           const std::atomic<bool>* stop,
                           const std::function<void(std::int32_t)>& segmentDone) {
    Named named;
    // Side by side first; where that runs short of something, from the
    // segment that lacked it on one at a time, as with one stream from the
    // start: a full disk then holds as many whole segments as one stream
    // leaves, and a limit on descriptors or memory costs the streams, not
    // the split.
    if (!WriteFrom(source, std::max(streams, 1u), feedback, stop, segmentDone, named))
        WriteFrom(source, 1, feedback, stop, segmentDone, named);
    return static_cast<std::int32_t>(named.count);
}

} // namespace partwright
