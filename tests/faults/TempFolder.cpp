/*
 * Creates a uniquely named folder under TMPDIR, or /tmp when that is unset or empty, and removes
 * it with all its contents on destruction.
 */
#include "TempFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace faults {

TempFolder::TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/partwright-faults-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempFolder::~TempFolder() {
    RemoveTree(AT_FDCWD, m_path);
}

// Works depth first, as a folder must be empty to be removed. Links are unlinked, not followed.
void RemoveTree(int dirFd, const std::string& name) {
    struct stat st {};
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        unlinkat(dirFd, name.c_str(), 0);
        return;
    }
    // A folder whose permissions were taken away could otherwise not be listed or emptied.
    fchmodat(dirFd, name.c_str(), 0700, 0);
    const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        std::vector<std::string> children;
        // closedir closes the descriptor it was given, so it gets a duplicate and fd stays usable
        // for the children.
        if (DIR* dir = fdopendir(dup(fd))) {
            while (const dirent* entry = readdir(dir)) {
                const std::string child = entry->d_name;
                if (child != "." && child != "..")
                    children.push_back(child);
            }
            closedir(dir);
        }
        for (const auto& child : children)
            RemoveTree(fd, child);
        close(fd);
    }
    unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
}

} // namespace faults
