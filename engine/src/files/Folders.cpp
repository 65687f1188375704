/*
 * Opens folders as descriptors that a File owns, or passes on the system's error.
 */
#include "files/Folders.h"

#include "files/System.h"

#include <fcntl.h>

namespace partwright {

namespace {

Result<File> OpenedFolder(int fd) {
    if (fd < 0)
        return SystemFailure();
    return File(fd);
}

} // namespace

Result<File> OpenFolderForNames(const std::string& path) {
    return OpenedFolder(sys::Open(AT_FDCWD, path.empty() ? "." : path.c_str(),
                                  O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
}

Result<File> OpenFolderForReading(int folder) {
    // An O_PATH descriptor can be neither listed nor flushed, so "." is opened anew through it.
    return OpenedFolder(sys::Open(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
}

} // namespace partwright
