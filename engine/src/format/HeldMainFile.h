#pragma once

#include "files/File.h"
#include "files/OpenedFile.h"
#include "files/Place.h"

#include <partwright/MainFile.h>

#include <optional>
#include <string>

namespace partwright {

// A main file read and checked, still open, with the lock asked for. A join
// holds it locked alone for its whole run: a split must lock the main file of
// its base path alone before it removes it, so it cannot rewrite the
// segments of a set while a join copies them, and a second join of the set
// finds it held.
struct HeldMainFile {
    File file;
    FileIdentity identity;
    std::optional<MainFileContents> contents; // nullopt: corrupted
    // Its first line is the signature: a main file, though perhaps a damaged
    // one, where else it is some other file.
    bool hasSignature = false;
    bool lockedElsewhere = false; // another process holds a lock that the asked one conflicts with
};

// Reads the main file, named in its folder, beside which the set's other
// files are then named; its name line is taken as it stands or read in
// codePage (NameAsFound). Where another process holds a lock that sharing
// conflicts with, it is read all the same, unlocked, and lockedElsewhere
// says so. Throws EFOpenError, also for a main file that a split removed
// while it was being opened, and EReadError.
HeldMainFile ReadAndHoldMainFile(const Place& mainFile, Sharing sharing,
                                 const std::string& codePage);

// The place of the recreated file that a main file read whole names, in the
// main file's folder: its base path, where the set's files stand.
Place SetOf(const Place& mainFile, const HeldMainFile& held);

// A main file is replaced by renaming a new one over it, which its own
// permission bits would not stop: a read-only main file must still refuse,
// as it would if it were written in place (root too, for a file with no write
// bit). name is the main file's name in folder, path its path for the
// failure. Throws EFCreateError.
void RefuseReadOnlyMainFile(int folder, const std::string& name, const std::string& path);

} // namespace partwright
