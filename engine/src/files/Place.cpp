#include "files/Place.h"

#include <partwright/Paths.h>

#include <fcntl.h>

#include <cerrno>
#include <utility>

namespace partwright {

Place::Place(std::string path)
    : m_path(std::move(path)),
      m_folder(OpenFolderForNames(std::string(FolderPart(m_path, kFolderDelimiters)))) {
    if (m_folder.IsOpen()) {
        m_name = std::string(FileNamePart(m_path, kFolderDelimiters));
    } else {
        m_folderCause = Cause::System(errno);
        m_name = m_path;
    }
}

int Place::Folder() const noexcept {
    return m_folder.IsOpen() ? m_folder.Fd() : AT_FDCWD;
}

} // namespace partwright
