#include "SplitSegments.h"

#include "File.h"
#include "InOrder.h"
#include "Progress.h"
#include "Streams.h"
#include "WorkerPool.h"

#include <partwright/Failure.h>
#include <partwright/Texts.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace partwright {

namespace {

constexpr std::int64_t kMostSegments = std::numeric_limits<std::int32_t>::max();

// A task of small segments copies at least this much, so that handing it
// over costs little beside its work: a hundred thousand segments of 1 KB
// would otherwise take as many hand-overs between threads.
constexpr std::int64_t kBytesPerTask = 1024 * 1024;

// Every segment that a main file can count is full: the split may end only
// where the source does.
void RefuseIfTheSourceGoesOn(const SegmentSource& source) {
    char byte;
    const ssize_t got =
        ReadSomeAt(source.fd, &byte, 1, static_cast<off_t>(kMostSegments * source.segmentBytes));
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

std::int32_t WriteSegments(const SegmentSource& source, unsigned streams, Feedback& feedback,
                           const std::atomic<bool>* stop,
                           const std::function<void(std::int32_t)>& segmentDone) {
    streams = std::max(streams, 1u);
    // Declared before the work, so that they outlive the tasks that use them.
    std::atomic<bool> abandoned{false};
    CopyKits kits(StopFlags(stop, &abandoned), streams);
    auto leftOver = [&source](const SegmentsCopied& copied) { RemoveSegments(source, copied); };
    // Two tasks a worker: the next is there as soon as one ends.
    InOrder<SegmentsCopied, decltype(leftOver)> work(streams, 2 * streams, abandoned, leftOver);

    const std::int64_t perTask =
        work.Workers() > 1 ? std::max<std::int64_t>(1, kBytesPerTask / source.segmentBytes) : 1;
    // The segments of the source as large as it was found. Beyond them (a
    // source that grew) one task at a time, once all before it came back
    // full.
    const std::int64_t planned = (source.size + source.segmentBytes - 1) / source.segmentBytes;
    std::int64_t next = 1;
    std::int64_t count = 0;
    std::int64_t done = 0;
    for (;;) {
        while (work.HasRoom() && next <= kMostSegments && (next <= planned || work.Empty())) {
            const std::int64_t left = next <= planned ? planned - next + 1 : perTask;
            const std::int64_t segments = std::min({perTask, left, kMostSegments - next + 1});
            work.Give([&source, &kits, first = next, segments] {
                return CopySegments(source, first, segments, kits);
            });
            next += segments;
        }
        if (work.Empty()) {
            RefuseIfTheSourceGoesOn(source);
            return static_cast<std::int32_t>(count);
        }
        const SegmentsCopied copied = work.TakeNext();
        for (const std::int64_t length : copied.lengths) {
            ++count;
            done += length;
            segmentDone(static_cast<std::int32_t>(count));
            // A source that was empty when opened and has grown since: each
            // of its segments is all of what was expected.
            StepProgress(feedback, source.size > 0 ? length * 100 / source.size : 100);
            feedback.BytesDone(static_cast<std::uint64_t>(done),
                               static_cast<std::uint64_t>(source.size));
        }
        // Leaving abandons what is still given out: the segments beyond the
        // end or the failure, which no split one at a time would have made.
        if (copied.failure)
            std::rethrow_exception(copied.failure);
        if (copied.end)
            return static_cast<std::int32_t>(count);
    }
}

} // namespace partwright
