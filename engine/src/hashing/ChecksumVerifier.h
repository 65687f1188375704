#pragma once

#include "files/File.h"
#include "files/Place.h"
#include "format/ChecksumListReader.h"
#include "hashing/FileHash.h"
#include "work/InOrder.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace partwright {

// A set's checksum list, when it has one, read line by line as the
// segments' digests come to be compared with it; for a look at the set, the
// segments hashed by their names on workers, several at once and ahead of
// the owner, who takes the outcomes back one segment after another.
class ChecksumVerifier {
public:
    // set: the recreated file's place, the set's base path, in whose folder
    // the segments and the list stand; it must outlive the verifier. count:
    // the main file's. Reads the whole list once, so that a damaged list is
    // known before anything is hashed or written. A list that cannot be
    // opened for want of a descriptor or memory throws EFOpenError naming it.
    ChecksumVerifier(const Place& set, std::int32_t count);

    // Whether there is a list of the set under its name, usable or not.
    bool HasList() const { return m_hasList; }
    // Whether a file of the list's name was left aside: it names none of the
    // set's files, so it is not the set's list.
    bool ListLeftAside() const { return m_leftAside; }
    // A usable list's line for the main file, where it has one.
    const std::optional<Digest>& MainFileDigest() const { return m_mainFileDigest; }
    // What is wrong with a list that is damaged; none when it is usable or
    // there is none.
    const std::optional<ChecksumListDamage>& ListDamage() const { return m_listDamage; }

    // Starts hashing the segments by their names, for Verify; stop is
    // looked at between pieces. Needs a usable list.
    void Start(const std::atomic<bool>* stop);

    struct Outcome {
        enum class State {
            Ok,
            Damaged,     // its digest is not the list's
            Missing,     // it cannot be opened
            ListDamaged, // the list changed since it was first read: listDamage
        };
        State state = State::Ok;
        std::int64_t size = 0;
        Cause cause; // Missing: why
        ChecksumListDamage listDamage;
    };
    // The outcome for the next segment (1, 2, ... in turn); waits for its
    // hash. A read that fails throws EReadError, a segment that not even the
    // owner's thread alone can open for want of a descriptor EFOpenError.
    Outcome Verify(std::int64_t number);

    // Compares the digest of segment number, which comes next (1, 2, ... in
    // turn), with the list's line for it. Needs a usable list; without
    // Start, the segments' digests come from the caller alone.
    Outcome Compare(std::int64_t number, const Result<HashedFile>& hashed);
    // The list's digest of the segment whose outcome came last, once it was
    // Ok or Damaged.
    const Digest& ListedDigest() const { return m_reader->LineDigest(); }

private:
    void SubmitAhead();
    void StartReading();

    // Shared with the tasks.
    const Place* m_set;
    std::int64_t m_count;
    bool m_hasList = false;
    bool m_leftAside = false;
    std::optional<ChecksumListDamage> m_listDamage;
    std::optional<Digest> m_mainFileDigest;

    File m_list;
    std::optional<ChecksumListReader> m_reader;
    std::int64_t m_submitted = 0;
    // Last, so that its workers are done before what they use goes.
    std::optional<InOrder<Result<HashedFile>>> m_hashes;
};

// The text of a damaged segment.
namespace texts {
// Segment "<full path>" is damaged: its checksum does not match the list.
std::string DamagedSegment(const std::string& segmentPath);
} // namespace texts

// How many workers hash at once, at most (and no more than the processors,
// nor than the descriptors and threads the system grants): sixteen check a
// set faster than eight and keep up better with a split's parallel copy, and
// still fit in the memory a run may take (docs/benchmarks.md has the
// figures).
inline constexpr unsigned kMostHashWorkers = 16;

} // namespace partwright
