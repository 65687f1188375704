/*
 * Clears away the temporary copies an interrupted run left beside a file or a set, trying each
 * final name in turn and collecting the paths of what was removed.
 */
#include "inspection/LeftOvers.h"

#include "files/PendingFile.h"

#include <partwright/ChecksumListName.h>
#include <partwright/MainFile.h>
#include <partwright/Paths.h>

namespace partwright {

std::vector<std::string> RemoveLeftOvers(const Place& place, bool set) {
    std::vector<std::string> names{place.Name()};
    if (set) {
        names.push_back(MainFileName(place.Name()));
        names.push_back(ChecksumListName(place.Name()));
    }
    std::vector<std::string> removed;
    for (const auto& name : names) {
        // What comes back lacks the folder, so the place's own is put before it.
        if (const auto temporary = PendingFile::RemoveLeftOver(place, name))
            removed.push_back(std::string(FolderPart(place.Path(), kFolderDelimiters)) +
                              *temporary);
    }
    return removed;
}

} // namespace partwright
