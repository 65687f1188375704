#include "split/SegmentCopy.h"

#include "failures/CurrentFiles.h"
#include "files/File.h"
#include "files/FileBlocks.h"
#include "files/ReadSome.h"
#include "files/System.h"

#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/WriteAll.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace partwright {

namespace {

std::string SegmentName(const SegmentSource& source, std::int64_t number) {
    return SegmentFileName(source.base.Name(), static_cast<std::int32_t>(number));
}

// Fills the new segment that starts at start in the source, whose first got
// bytes are in the kit's buffer; its length.
std::int64_t FillSegment(const SegmentSource& source, std::int64_t start, std::int64_t got, int out,
                         CopyKit& kit) {
    const std::int64_t written = source.sharesBlocks ? 0 : got;
    // What the source, as large as it was found, holds for this segment;
    // room for it is set aside at once where the kernel copies the rest
    // (not where it shares blocks, which needs no room of its own).
    const std::int64_t expected =
        std::clamp<std::int64_t>(source.size - start, got, source.segmentBytes);
    const bool preallocated =
        !source.sharesBlocks && expected > written && Preallocate(out, expected);

    if (!WriteAll(out, kit.buffer.get(), static_cast<std::size_t>(written)))
        throw EWriteError(Cause::System(errno));
    auto from = static_cast<off_t>(start + written);
    const std::int64_t length =
        written + kit.copier.Copy(source.fd, out, source.segmentBytes - written,
                                  source.sequential ? nullptr : &from);
    // A source that shrank: no room may stay set aside beyond the end.
    if (preallocated && length < expected)
        if (const auto cut = TruncateTo(out, length); !cut)
            throw EWriteError(cut.error());
    // The disk starts on each segment while the next are copied, so that the
    // one flush at the end has little left to wait for (and reports what the
    // disk could not store). A source read from the disk makes the disk the
    // limit anyway: its segments are written as they are done, not all at
    // once when the kernel gets to them (a quarter of the time less, for a
    // split and sync from a cold cache). From the page cache that would
    // double the time of a split that does not wait for the disk.
    if (source.durable || source.fromDisk)
        static_cast<void>(StartWriting(out));
    return length;
}

// Copies segment number into a new file, pushed onto copied; false where the
// source ends before it, with nothing made.
bool CopySegment(const SegmentSource& source, std::int64_t number, CopyKit& kit,
                 SegmentsCopied& copied) {
    const std::int64_t start = (number - 1) * source.segmentBytes;
    // The first piece is read before the segment is made, so that the end
    // of the source never leaves an empty segment behind. Where the copy
    // shares blocks, a byte says as much, and the whole segment is shared:
    // bytes written by us would take blocks of their own.
    const std::int64_t firstPiece =
        source.sharesBlocks
            ? 1
            : std::min(source.segmentBytes, static_cast<std::int64_t>(kCopyBufferSize));
    if (source.sequential)
        kit.copier.AwaitInput(source.fd);
    const ssize_t got =
        source.sequential
            ? ReadSome(source.fd, kit.buffer.get(), static_cast<std::size_t>(firstPiece))
            : ReadSomeAt(source.fd, kit.buffer.get(), static_cast<std::size_t>(firstPiece),
                         static_cast<off_t>(start));
    if (got < 0)
        throw EReadError(Cause::System(errno));
    if (got == 0)
        return false;

    const std::string segmentPath =
        SegmentFileName(source.base.Path(), static_cast<std::int32_t>(number));
    // Made in the set's folder, which must then be open.
    if (!source.base.FolderIsOpen())
        throw EFCreateError(segmentPath, source.base.FolderCause());
    Cause why;
    NewFile segment = NewFile::Create(source.base.Folder(), source.mode, why);
    if (!segment.IsOpen())
        throw EFCreateError(segmentPath, why);
    const CurrentFiles current{.reading = source.path, .writing = segmentPath};
    const std::int64_t length = NamingCurrentFiles(
        current, [&] { return FillSegment(source, start, got, segment.Fd(), kit); });
    // Room for both first: what cannot be had is thrown with nothing made.
    copied.lengths.push_back(length);
    copied.files.push_back(std::move(segment));
    return true;
}

} // namespace

CopyKits::Lease CopyKits::Take(const StopFlags& stop) {
    std::unique_ptr<CopyKit> kit;
    {
        const std::lock_guard guard(m_lock);
        if (!m_idle.empty()) {
            kit = std::move(m_idle.back());
            m_idle.pop_back();
        }
    }
    if (!kit)
        kit = std::make_unique<CopyKit>();
    kit->copier.SetStop(stop);
    return Lease(*this, std::move(kit));
}

void CopyKits::GiveBack(std::unique_ptr<CopyKit> kit) noexcept {
    if (!kit)
        return;
    const std::lock_guard guard(m_lock);
    // Never more kits than tasks at once, for which the room was reserved:
    // this cannot throw.
    m_idle.push_back(std::move(kit));
}

SegmentsCopied CopySegments(const SegmentSource& source, std::int64_t first, std::int64_t count,
                            CopyKits& kits, const StopFlags& stop) {
    SegmentsCopied copied;
    copied.first = first;
    try {
        copied.lengths.reserve(static_cast<std::size_t>(count));
        copied.files.reserve(static_cast<std::size_t>(count));
        const CopyKits::Lease kit = kits.Take(stop);
        for (std::int64_t number = first; number < first + count; ++number) {
            StopIfAsked(stop);
            if (!CopySegment(source, number, *kit, copied) ||
                copied.lengths.back() < source.segmentBytes) {
                copied.end = true;
                break;
            }
        }
    } catch (...) {
        copied.failure = std::current_exception();
    }
    return copied;
}

void NameSegment(const SegmentSource& source, std::int64_t number, NewFile& file) {
    GiveName(file, source.base.Folder(), SegmentName(source, number),
             SegmentFileName(source.base.Path(), static_cast<std::int32_t>(number)), source.rules);
}

} // namespace partwright
