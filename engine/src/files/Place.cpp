/*
 * Splits a path into an open folder and a name for the *at calls, falling back to the whole path
 * and the working directory.
 */
#include "files/Place.h"

#include "files/Folders.h"

#include <partwright/Paths.h>

#include <fcntl.h>

#include <cerrno>
#include <utility>

namespace partwright {

Place::Place(std::string path) : m_path(std::move(path)) {
    if (auto folder = OpenFolderForNames(std::string(FolderPart(m_path, kFolderDelimiters)))) {
        m_folder = std::make_shared<const File>(std::move(*folder));
        m_name = std::string(FileNamePart(m_path, kFolderDelimiters));
    } else {
        m_folderCause = folder.error();
        m_name = m_path;
    }
}

// Members initialise in declaration order, so m_name can test the m_folder just copied: without a
// folder it must be the whole path.
Place::Place(const Place& beside, std::string_view name)
    : m_path(std::string(FolderPart(beside.m_path, kFolderDelimiters)).append(name)),
      m_folder(beside.m_folder), m_folderCause(beside.m_folderCause),
      m_name(m_folder ? std::string(name) : m_path) {}

int Place::Folder() const noexcept {
    return m_folder ? m_folder->Fd() : AT_FDCWD;
}

} // namespace partwright
