#pragma once

#include "files/Place.h"

#include <string>

namespace partwright {

// What stands under the name of the list of a set.
enum class ListAtName {
    None,    // nothing
    Ours,    // a list that a split of this set could have written, in any line form
    Foreign, // anything else (lines of its own too): it is never replaced nor removed
};

// base: the set's base path and its folder, where the list stands. problem,
// for Foreign, says why it is not ours.
ListAtName LookAtList(const Place& base, std::string& problem);
// Whether a lookup that failed with errorNumber means that no list is there.
bool NoListCanBeThere(int errorNumber);

// Removes the list of an earlier split of base, before the new set is
// written, so that no list describes segments that are gone. Leaves anything
// else of that name alone. Throws EFCreateError when a list of ours cannot be
// removed.
void RemoveOldChecksumList(const Place& base);

} // namespace partwright
