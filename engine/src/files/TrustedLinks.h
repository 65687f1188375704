#pragma once

#include "failures/Result.h"
#include "files/File.h"

#include <partwright/Cause.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace partwright {

// Whether a symbolic link may be followed, by the rule that the kernel keeps
// in sticky folders (fs.protected_symlinks), here in every folder: the link
// is ours, or its folder's owner made it. Anyone else's link may have been
// put there to lead us to a file that they could not read themselves.
inline bool MayFollow(const struct stat& link, const struct stat& folder, uid_t user) {
    return link.st_uid == user || link.st_uid == folder.st_uid;
}

// open(2) of name relative to folder (a descriptor, or AT_FDCWD) with flags,
// following a symbolic link at the end of the way only where MayFollow allows
// for our effective user, each judged on the very link that is then read
// (ForeignLink for another's link). A link in the folder parts of a link's
// target is followed as the kernel follows it.
Result<File> OpenFollowingTrustedLinks(int folder, const std::string& name, int flags);

} // namespace partwright
