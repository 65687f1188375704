#pragma once

#include "hashing/ChecksumVerifier.h"
#include "sha256/Sha256.h"
#include "work/InOrder.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace partwright {

// Compares what a join wrote with the set's checksum list: each segment's
// range of the recreated file, once the file holds it, is read back through
// the file's own descriptor (from the page cache, where the copy left it) and
// hashed on workers behind the copy. So whatever happened to a segment while
// it was copied (renamed over, rewritten, cut short), it is the bytes that
// the new file holds that must match.
class CopyVerifier {
public:
    // The first segment whose range differs from the list, or the list's own
    // damage found as it was read.
    struct Mismatch {
        std::int64_t number = 0;
        ChecksumVerifier::Outcome outcome;
    };

    // output: the new file, written from its start, which must outlive this;
    // stop is looked at between pieces of the hashing.
    CopyVerifier(ChecksumVerifier& list, int output, const std::atomic<bool>* stop);

    // The next segment was copied: size bytes, after those of the one before.
    void Copied(std::int64_t size);
    // The file now holds its first `written` bytes: the segments wholly
    // among them are given to the workers, and where the workers hold as
    // many as keep them busy, the oldest hashes are taken back and compared.
    // Throws what a hash threw (EReadError, Stopped).
    std::optional<Mismatch> Written(std::int64_t written);
    // Once the file holds every segment: waits for each hash and compares it.
    std::optional<Mismatch> Finish(std::int64_t written);

private:
    void GiveWritten(std::int64_t written);
    std::optional<Mismatch> TakeOldest();

    ChecksumVerifier& m_list;
    int m_output;
    std::int64_t m_givenEnd = 0;         // where the segments given to the workers end
    std::vector<std::int64_t> m_waiting; // sizes of the segments copied after those
    std::int64_t m_compared = 0;         // segments compared so far
    // Last, so that its workers are done before what they use goes.
    InOrder<std::vector<Digest>> m_hashes;
};

} // namespace partwright
