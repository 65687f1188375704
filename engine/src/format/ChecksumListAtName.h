#pragma once

#include "files/Place.h"

#include <string>
#include <string_view>

namespace partwright {

// What stands under the name of basePath's list.
enum class ListAtName {
    None,    // nothing
    Ours,    // a list that a split of this set could have written, in any line form
    Foreign, // anything else (lines of its own too): it is never replaced nor removed
};

// problem, for Foreign, says why it is not ours.
ListAtName LookAtList(const std::string& basePath, std::string& problem);
// The same for the list at list, of the set whose file-name part is setName.
ListAtName LookAtList(const Place& list, std::string_view setName, std::string& problem);
// Whether a lookup that failed with errorNumber means that no list is there.
bool NoListCanBeThere(int errorNumber);

// Removes the list of an earlier split of basePath, before the new set is
// written, so that no list describes segments that are gone. Leaves anything
// else of that name alone. Throws EFCreateError when a list of ours cannot be
// removed.
void RemoveOldChecksumList(const std::string& basePath);

} // namespace partwright
