#pragma once

#include "files/Buffer.h"
#include "files/NewFile.h"
#include "files/Place.h"
#include "work/Copy.h"
#include "work/Stop.h"

#include <sys/types.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace partwright {

// What every segment of one split shares.
struct SegmentSource {
    int fd;                  // the source, read at offsets only
    const std::string& path; // the source's, for failures
    std::int64_t size;       // as found at the open
    std::int64_t segmentBytes;
    const Place& base;        // the segments are named in its folder
    bool durable;             // have the disk start on each finished segment
    bool fromDisk;            // the source is read from the disk, not the page cache
    bool sharesBlocks;        // the kernel copies by sharing the source's blocks
    mode_t mode;              // the new segments' permission bits, before the umask
    const FolderRules& rules; // of the segments' folder
    // The source is read in order, from its own offset, never at offsets (a
    // pipe): its size is not known, and only one segment at a time is made.
    bool sequential = false;
};

// A copy buffer with its copier, for one task at a time.
struct CopyKit {
    CopyKit()
        : buffer(MakeBuffer(kCopyBufferSize)),
          copier(std::span<char>(buffer.get(), kCopyBufferSize), CopyStrategy::PipeWhereFaster) {}
    Buffer buffer;
    Copier copier;
};

// The kits of a split's workers: a task takes one for its run and gives it
// back, so that there are never more than tasks running at once (each with
// its buffer and pipe), however many tasks are given out.
class CopyKits {
public:
    // most: how many tasks may hold a kit at once.
    explicit CopyKits(std::size_t most) { m_idle.reserve(most); }

    class Lease {
    public:
        Lease(CopyKits& kits, std::unique_ptr<CopyKit> kit) : m_kits(kits), m_kit(std::move(kit)) {}
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() { m_kits.GiveBack(std::move(m_kit)); }
        CopyKit& operator*() const noexcept { return *m_kit; }
        CopyKit* operator->() const noexcept { return m_kit.get(); }

    private:
        CopyKits& m_kits;
        std::unique_ptr<CopyKit> m_kit;
    };

    // A kit whose copier looks at stop, the flags of the task that takes
    // it. Throws std::bad_alloc where no new kit can be had.
    Lease Take(const StopFlags& stop);

private:
    void GiveBack(std::unique_ptr<CopyKit> kit) noexcept;

    std::mutex m_lock;
    std::vector<std::unique_ptr<CopyKit>> m_idle;
};

// What a task copied: segments first, first + 1, ... each complete in a new
// file of its own that has no name yet, of the lengths listed; then the
// failure of the next one, which left nothing of that segment behind, or the
// end of the source. What is not named goes with the object.
struct SegmentsCopied {
    std::int64_t first = 1;
    std::vector<std::int64_t> lengths;
    std::vector<NewFile> files; // one for each length
    std::exception_ptr failure;
    bool end = false; // the source ended within these segments or right after them
};

// A worker's task: copies up to count segments from first on, each into a
// new file, read at its offset in the source. Stops after a segment shorter
// than a segment's size; a segment with nothing to copy makes no file. stop
// is looked at between pieces.
SegmentsCopied CopySegments(const SegmentSource& source, std::int64_t first, std::int64_t count,
                            CopyKits& kits, const StopFlags& stop);

// Gives segment number's new file its name, replacing what stood there (see
// LookAtName), on the thread that names the segments in their order. Throws
// EFCreateError, or EWriteError where closing the file reports lost data.
void NameSegment(const SegmentSource& source, std::int64_t number, NewFile& file);

} // namespace partwright
