#pragma once

#include "recovery/RecoveryHeader.h"

#include <partwright/Cause.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace partwright {

class Place;

// What stands at one recovery file's name.
struct RecoveryFileReading {
    std::int32_t number = 0;
    std::optional<RecoveryHeader> header; // when it has a sound one
    Cause cause;           // why it could not be opened or read (ENOENT: it is missing)
    std::string problem;   // opened and read, but its header is not sound ("not a recovery file")
    std::int64_t size = 0; // as found at the open
    bool ours = false;     // it starts as a recovery file does, sound or not
};

// Reads the header of recovery file number of base's set, by its name in
// base's folder (symbolic links trusted as a set's segments are).
RecoveryFileReading ReadRecoveryFile(const Place& base, std::int32_t number);

// Reads recovery files 1 to count of base's set; with count 0, from 1 on up
// to the last of ours before 16 names in a row with none (whatever count a
// header gives, which may be anyone's). Never throws for a file that cannot
// be read: its reading says why.
std::vector<RecoveryFileReading> ReadRecoveryFiles(const Place& base, std::int32_t count = 0);

// The set that the sound headers describe: the one that most of them agree
// on (the lowest-numbered file's where as many agree on two). nullopt where
// no header is sound.
std::optional<RecoveryHeader> SetOf(const std::vector<RecoveryFileReading>& readings);

// Whether a reading is a whole, sound recovery file of set: its header is
// set's with its own number, and it is as long as a recovery file of set.
bool FitsSet(const RecoveryFileReading& reading, const RecoveryHeader& set);

} // namespace partwright
