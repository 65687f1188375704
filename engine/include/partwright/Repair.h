#pragma once

#include <partwright/CodePages.h>
#include <partwright/Feedback.h>
#include <partwright/SetInspection.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace partwright {

// A file of a set, segment or recovery file, that is not what the set's
// checksum list has for it.
struct LostFile {
    std::string path;         // as the operations name it: the main file's folder, then the name
    bool recoveryFile = false; // else a segment
    std::int32_t number = 0;   // its number among the segments or the recovery files
    bool damaged = false;     // there, but not the list's bytes; else missing
    bool rebuildable = false; // the files that survive rebuild it
};

// What a set's recovery files make of what it has lost.
struct RepairOutlook {
    // How many recovery files the set has, lost ones included; 0 for a set
    // made without them.
    std::int32_t recoveryFiles = 0;
    // Whether the set's checksum list is there and usable: without it no
    // damage can be told, and nothing rebuilt can be verified.
    bool listUsable = false;
    // The segments lost, then the recovery files lost, each in order; of a
    // set that lost more than a hundred thousand, the first of them.
    std::vector<LostFile> lost;
    std::int64_t lostCount = 0;
    // A file of the set that another process holds: it can be neither read
    // nor replaced now.
    bool inUse = false;

    bool Whole() const { return lostCount == 0; }
    // Whether every lost file can be rebuilt.
    bool Repairable() const;
    std::int64_t RebuildableCount() const;
};

// Looks at the set of the main file mainFilePath as a repair would: every
// segment and recovery file hashed and compared with the checksum list, and
// what the survivors can rebuild; report, when not null, is told all that
// InspectSet tells. Changes nothing but what InspectSet removes. nullopt for
// a main file that is corrupted (then nothing is reported); one that cannot
// be opened throws EFOpenError.
std::optional<RepairOutlook> LookAtRepair(const std::string& mainFilePath,
                                          SetReport* report = nullptr,
                                          const std::atomic<bool>* stop = nullptr,
                                          const std::string& codePage = kDefaultCodePage);

struct RepairOptions {
    // When not null, looked at between files and between pieces of the
    // work: once it is set, the repair drops the file it was rebuilding
    // (files rebuilt before it keep their names, each whole and verified)
    // and throws Stopped. A signal handler may set it.
    const std::atomic<bool>* stop = nullptr;
    // The code page of the main file's name line, as a join reads it.
    std::string codePage = kDefaultCodePage;
};

// Rebuilds every segment and recovery file of the set of the main file
// mainFilePath that is missing or damaged, each as a new file that takes its
// name only once its bytes match the checksum list. Where more is lost than
// the recovery files rebuild, or the set has no recovery files or no usable
// list, refuses before it changes anything (FileLost for each file lost, then
// the Error box). True after "Repaired!" or the text that nothing was lost;
// false after an Error box of its own; other failures are thrown (Failure).
bool RepairSet(const std::string& mainFilePath, Feedback& feedback,
               const RepairOptions& options = {});

namespace texts {
inline constexpr const char* kRepaired = "Repaired!";
inline constexpr const char* kNothingToRepair =
    "Nothing to repair: every file of the set matches the checksum list.";
inline constexpr const char* kNoRecoveryFiles =
    "The set cannot be repaired: it has no recovery files.";
inline constexpr const char* kRepairNeedsTheList =
    "The set cannot be repaired without its checksum list, which tells whole files from damaged "
    "ones.";
inline constexpr const char* kCannotRepairNow =
    "The set cannot be repaired now: a file of it is in use by another process.";
// The set cannot be repaired: <lost> of its files are lost, and the recovery
// files rebuild <rebuildable> of them.
std::string CannotRepair(std::int64_t lost, std::int64_t rebuildable);
// "<full path>" could not be rebuilt: the bytes rebuilt do not match the
// checksum list.
std::string NotRebuilt(const std::string& path);
} // namespace texts

} // namespace partwright
