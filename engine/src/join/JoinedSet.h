#pragma once

#include "failures/Ending.h"
#include "files/File.h"
#include "files/OpenedFile.h"
#include "files/Place.h"
#include "format/HeldMainFile.h"
#include "hashing/ChecksumVerifier.h"
#include "join/JoinRebuild.h"

#include <partwright/Cause.h>
#include <partwright/Feedback.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace partwright {

// What every join does with the set it reads, whatever it writes to: the
// main file held, the segments looked at and opened, the checksum list read.

// The path of segment number of the set whose recreated file is at set.
std::string SegmentPath(const Place& set, std::int64_t number);

// Opens segment number of the set as a join copies it (locked alone, through
// trusted links only), or throws the open failure naming it.
OpenedFile OpenSegment(const Place& set, std::int64_t number);

// Reads the main file into held and holds it alone to the end, so that no
// split of this set starts while a join reads it, and no second join of it
// runs beside. The Error ending of a main file that is corrupted or that
// another process holds; nothing when held has its contents.
std::optional<Ending> HoldMainFileToJoin(const Place& mainFile, const std::string& codePage,
                                         Feedback& feedback, HeldMainFile& held);

// What the look at a set's segments found.
struct CheckedSegments {
    std::int64_t total = 0;         // their bytes
    std::int64_t watchedNumber = 0; // the segment that is the watched file; 0: none
};

// Before anything is written, looks at segments 1 to count of set: throws
// the open failure of the first that the join could not read, and refuses a
// set that no split can have written (a segment empty, or of another size
// than segment 1 where it must not be) with the Error ending of the first
// whose size does not fit; else fills in checked, and notes which segment,
// if any, is the file watched.
// Segments that rebuild writes rebuilt need not be there, and are counted
// at their size.
std::optional<Ending> CheckSegments(const Place& set, std::int32_t count,
                                    const std::optional<FileIdentity>& watched,
                                    const std::atomic<bool>* stop, CheckedSegments& checked,
                                    const JoinRebuild* rebuild = nullptr);

// Says that a file of set's checksum list's name was left aside; the Error
// ending of a list that is damaged.
std::optional<Ending> ListRefusal(const ChecksumVerifier& verifier, Feedback& feedback,
                                  const Place& set);

// The Error ending of segment number, whose bytes are not the list's, or of
// the list itself where outcome says that it changed.
Ending Unverified(std::int64_t number, const ChecksumVerifier::Outcome& outcome, const Place& set);

// The Error ending " Can't recreate file." after telling feedback about the
// file at path and why.
Ending Refuse(Feedback& feedback, const std::string& path, const Cause& cause);

} // namespace partwright
