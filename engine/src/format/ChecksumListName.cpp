/*
 * Makes a list's name by adding a suffix, to a bare name or a whole path alike.
 */
#include <partwright/ChecksumListName.h>

namespace partwright {

std::string ChecksumListName(const std::string& basePath) {
    return basePath + ".sha256sums";
}

} // namespace partwright
