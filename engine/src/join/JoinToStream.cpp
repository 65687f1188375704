#include "failures/CurrentFiles.h"
#include "failures/Ending.h"
#include "failures/OutOfMemory.h"
#include "files/Buffer.h"
#include "files/File.h"
#include "files/OpenedFile.h"
#include "files/Place.h"
#include "files/ReadSome.h"
#include "files/Retry.h"
#include "files/System.h"
#include "format/HeldMainFile.h"
#include "hashing/ChecksumVerifier.h"
#include "join/JoinedSet.h"
#include "sha256/Sha256.h"
#include "work/Copy.h"
#include "work/Progress.h"
#include "work/Stop.h"

#include <partwright/Failure.h>
#include <partwright/Join.h>
#include <partwright/MainFile.h>
#include <partwright/Messages.h>
#include <partwright/WriteAll.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <span>

namespace partwright {

namespace {

// Where the bytes of a checked segment wait for its digest: a segment of
// up to 1 MiB waits whole, a larger one its last piece. With 2 MiB the
// checked join to /dev/null peaked at 8.2 MiB beside its hashing workers.
constexpr std::size_t kStreamBufferSize = 1024 * 1024;

constexpr std::int64_t kLargestSplice = std::int64_t{1} << 30;

bool IsPipe(int fd) {
    struct stat status;
    return sys::Fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
}

// Moves up to count bytes of in, from *offset on, into the pipe out in the
// kernel; gives the count moved, fewer where in ends or where splice fails,
// for the copier's plain reads and writes to go on and find out which file
// it was.
std::int64_t SpliceIntoPipe(int in, off_t* offset, int out, std::int64_t count,
                            const std::atomic<bool>* stop) {
    std::int64_t done = 0;
    TransferRetry retry{in, out};
    while (done < count) {
        StopIfAsked(stop);
        const auto piece = static_cast<std::size_t>(std::min(count - done, kLargestSplice));
        const ssize_t moved = sys::Splice(retry, in, offset, out, piece);
        if (moved <= 0)
            break;
        done += moved;
    }
    return done;
}

// Reads count bytes of in from offset on into bytes; fewer only where in
// ends. Throws EReadError.
std::size_t ReadWhole(int in, char* bytes, std::size_t count, off_t offset) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got =
            ReadSomeAt(in, bytes + done, count - done, offset + static_cast<off_t>(done));
        if (got < 0)
            throw EReadError(Cause::System(errno));
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void Send(int output, const char* bytes, std::size_t count) {
    if (!WriteAll(output, bytes, count))
        throw EWriteError(Cause::System(errno));
}

ChecksumVerifier::Outcome Damaged() {
    ChecksumVerifier::Outcome outcome;
    outcome.state = ChecksumVerifier::Outcome::State::Damaged;
    return outcome;
}

// Sends segment number, open as in, size bytes, whose digest the workers
// found to be the list's: hashed again as its bytes are read through this
// descriptor, so that what is sent is what was compared, and its last piece
// held back until that digest is the list's too (a segment that fits the
// buffer is held back whole). So a segment rewritten since the workers'
// look never goes out whole. The Error ending of a segment that changed.
std::optional<Ending> SendVerified(int in, std::int64_t size, std::int64_t number, int output,
                                   std::span<char> buffer, const ChecksumVerifier& verifier,
                                   const Place& set, const std::atomic<bool>* stop) {
    Sha256 hasher;
    std::int64_t done = 0;
    std::size_t held = 0;
    while (done < size) {
        StopIfAsked(stop);
        if (held > 0)
            Send(output, buffer.data(), held);
        held = static_cast<std::size_t>(
            std::min<std::int64_t>(size - done, static_cast<std::int64_t>(buffer.size())));
        if (ReadWhole(in, buffer.data(), held, static_cast<off_t>(done)) < held)
            throw EReadError();
        hasher.Add(buffer.first(held));
        done += static_cast<std::int64_t>(held);
    }
    if (hasher.Finish() != verifier.ListedDigest())
        return Unverified(number, Damaged(), set);
    if (held > 0)
        Send(output, buffer.data(), held);
    return std::nullopt;
}

Ending JoinToStream(const std::string& fileName, int output, Feedback& feedback,
                    const JoinOptions& options, CurrentFiles& current) {
    feedback.SetPosition(0);
    const Place mainFilePlace(fileName);
    HeldMainFile mainFile;
    if (auto refusal = HoldMainFileToJoin(mainFilePlace, options.codePage, feedback, mainFile))
        return *refusal;
    const std::int32_t count = mainFile.contents->segmentCount;
    const Place set = SetOf(mainFilePlace, mainFile);
    // A file appended to (>>) must not be a file of the set, which it would
    // grow as it is read.
    std::optional<FileIdentity> outputFile;
    struct stat status;
    if (sys::Fstat(output, &status) == 0 && S_ISREG(status.st_mode))
        outputFile = FileIdentity::Of(status);
    if (outputFile == mainFile.identity)
        return Refuse(feedback, fileName, Cause::IsTheMainFile());
    // Every segment is looked at before a byte goes out: once bytes are in
    // a pipe, nothing takes them back.
    CheckedSegments check;
    if (auto refusal = CheckSegments(set, count, outputFile, options.stop, check))
        return *refusal;
    if (check.watchedNumber != 0)
        return Refuse(feedback, SegmentPath(set, check.watchedNumber), Cause::IsASegment());
    ChecksumVerifier verifier(set, count);
    if (auto refusal = ListRefusal(verifier, feedback, set))
        return *refusal;
    // The workers hash the segments by their names ahead of the stream, so
    // that a damaged one is known before any of its bytes go out.
    if (verifier.HasList())
        verifier.Start(options.stop);

    const Buffer buffer = MakeBuffer(kStreamBufferSize);
    const std::span<char> bytes(buffer.get(), kStreamBufferSize);
    Copier copier(bytes, CopyStrategy::InFileCopy, options.stop);
    const bool toPipe = IsPipe(output);
    std::int64_t done = 0;
    for (std::int64_t number = 1; number <= count; ++number) {
        StopIfAsked(options.stop);
        OpenedFile segment = OpenSegment(set, number);
        current.reading = SegmentPath(set, number);
        if (verifier.HasList()) {
            const auto outcome = verifier.Verify(number);
            if (outcome.state == ChecksumVerifier::Outcome::State::Missing)
                throw EFOpenError(SegmentPath(set, number), outcome.cause);
            if (outcome.state != ChecksumVerifier::Outcome::State::Ok)
                return Unverified(number, outcome, set);
            if (auto refusal = SendVerified(segment.file.Fd(), segment.size, number, output, bytes,
                                            verifier, set, options.stop))
                return *refusal;
        } else {
            off_t offset = 0;
            std::int64_t sent = toPipe ? SpliceIntoPipe(segment.file.Fd(), &offset, output,
                                                        segment.size, options.stop)
                                       : 0;
            if (sent < segment.size)
                sent += copier.Copy(segment.file.Fd(), output, segment.size - sent, &offset);
            if (sent < segment.size)
                throw EReadError();
        }
        static_cast<void>(segment.file.Close()); // read only: nothing to lose
        done += segment.size;
        StepProgress(feedback, 100 / count);
        feedback.BytesDone(static_cast<std::uint64_t>(done),
                           static_cast<std::uint64_t>(check.total));
    }
    return Success(texts::kComplete);
}

} // namespace

bool JoinToStream(const std::string& fileName, int output, Feedback& feedback,
                  const JoinOptions& options) {
    CurrentFiles current;
    return Show(feedback, ReportingOutOfMemory([&] {
                    return NamingCurrentFiles(current, [&] {
                        return JoinToStream(fileName, output, feedback, options, current);
                    });
                }));
}

} // namespace partwright
