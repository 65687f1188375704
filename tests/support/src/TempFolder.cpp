#include <partwright/testing/Descriptor.h>
#include <partwright/testing/Files.h>
#include <partwright/testing/TempFolder.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace partwright::testing {

namespace {

// Removes a file or a whole tree below dirFd/name, lifting permissions as it
// goes; working from descriptors, the paths may be longer than PATH_MAX.
void RemoveTree(int dirFd, const std::string& name) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlinkat(dirFd, name.c_str(), 0);
        return;
    }
    ::fchmodat(dirFd, name.c_str(), 0700, 0);
    const Descriptor folder(
        ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder) {
        for (const auto& child : ListFolder(folder.Get()))
            RemoveTree(folder.Get(), child);
    }
    ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
}

} // namespace

TempFolder::TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "partwright-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    m_path = pattern;
}

TempFolder::~TempFolder() {
    RemoveTree(AT_FDCWD, m_path);
}

} // namespace partwright::testing
