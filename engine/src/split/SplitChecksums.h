#pragma once

#include "files/Place.h"
#include "format/ChecksumListWriter.h"
#include "hashing/FileHash.h"
#include "work/InOrder.h"

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace partwright {

// The checksum list that a split writes with its set: each segment is hashed
// on a worker as soon as it is written, while its bytes are still in the page
// cache and the next segments are copied; the list takes its name after the
// main file.
class SplitChecksums {
public:
    // Empty when a list may be written for base's set; else the Error text:
    // a file that is not a list of ours has its name. Throws EFCreateError
    // where no list could take that name.
    static std::string Refusal(const Place& base);

    // Creates the list under no name in base's folder, with mode's
    // permission bits (less the umask); base must outlive this. stop is
    // looked at between pieces of the hashing. Throws EFCreateError.
    SplitChecksums(const Place& base, const std::atomic<bool>* stop, mode_t mode);

    // Segment number is complete: it is hashed on a worker, and the hashes
    // done before it go into the list. Throws what a hash threw.
    void SegmentDone(std::int32_t number);
    // Recovery file number is complete, after every segment: as for a
    // segment.
    void RecoveryFileDone(std::int32_t number);
    // After the last segment and recovery file, before the main file: waits for every hash
    // and puts it into the list. Throws what a hash threw.
    void SegmentsDone();
    // After the main file: adds its line and names the list. Throws
    // EWriteError or EFCreateError, and then removes the main file, so that
    // a split that fails leaves neither.
    void Finish(bool durable);

private:
    void GiveHash(std::string name);
    void TakeOldest();

    const Place& m_base;
    ChecksumListWriter m_writer;
    std::int32_t m_taken = 0;
    std::int32_t m_segments = 0; // given out
    // Last, so that the workers are done before what they use goes.
    InOrder<Result<HashedFile>> m_hashes;
};

namespace texts {
// The file "<full path>" is not a checksum list of this set (<problem>): ...
std::string ForeignList(const std::string& listPath, const std::string& problem);
} // namespace texts

} // namespace partwright
