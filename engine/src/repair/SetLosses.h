#pragma once

#include "files/Place.h"
#include "recovery/Pieces.h"
#include "recovery/RecoveryHeader.h"
#include "recovery/RecoveryLayout.h"
#include "sha256/Sha256.h"

#include <partwright/ChecksumListDamage.h>
#include <partwright/MainFile.h>
#include <partwright/SetInspection.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace partwright {

// One piece that is not what the set's checksum list has for it.
struct LostPiece {
    Piece piece;
    bool damaged = false;         // there, but other bytes; else missing
    std::optional<Digest> listed; // the list's digest of it, where the list has one
};

// What a set has lost, its segments and recovery files each hashed and
// compared with the checksum list, and what its recovery files make of it.
struct SetLosses {
    MainFileContents contents;
    bool hasList = false;
    std::optional<ChecksumListDamage> listDamage; // what is wrong with a list that is damaged
    // The set as its recovery files describe it (or, where every one is
    // lost, as the segments and the list do); nullopt for a set made without
    // recovery files, or whose recovery files all belong elsewhere.
    std::optional<RecoveryHeader> set;
    std::int32_t recoveryFiles = 0;
    // Segments in order, then recovery files in order. Past kMostLostListed
    // only counted: far beyond what any set's recovery files rebuild.
    std::vector<LostPiece> lost;
    std::int64_t lostCount = 0;
    std::vector<std::string> inUse; // paths of files that another process holds
    std::int64_t firstSegmentBytes = 0;
    mode_t mode = 0666; // the main file's permission bits, for what is rebuilt

    bool ListUsable() const { return hasList && !listDamage; }
    // The pieces of lost, for the layout's plan.
    std::vector<Piece> Pieces() const;
};

inline constexpr std::int64_t kMostLostListed = 100000;

// Looks at the set of the main file at mainFilePath, whose contents are
// read, in set's folder: every segment and recovery file, and the list;
// report, when not null, is told what the inspection of the segments finds.
// Throws as InspectSet does, and Stopped.
// The name line is read in codePage, as a join reads it.
SetLosses FindLosses(const std::string& mainFilePath, const Place& set,
                     const std::atomic<bool>* stop, SetReport* report, const std::string& codePage);

} // namespace partwright
