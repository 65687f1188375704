#pragma once

#include "files/File.h"

#include <partwright/Cause.h>

#include <memory>
#include <string>
#include <string_view>

namespace partwright {

// A file's place: the folder part of its path, opened once, and the file-name
// part. Every file of a set is then named in that one folder, which cannot
// change under the operation between two calls, and a path near the system's
// limit works as well as its name does. The path as given stays for failure
// texts, which show it made absolute.
class Place {
public:
    // Cuts path at its last slash and opens the folder to name files in it
    // (search permission is enough).
    explicit Place(std::string path);
    // The file name in the folder of beside, sharing its descriptor: the
    // same folder, whatever became of its path since (a set's segments
    // beside the main file that names them).
    Place(const Place& beside, std::string_view name);
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

    // The path as given.
    const std::string& Path() const noexcept { return m_path; }
    // The folder's descriptor for the *at calls. Where the folder could not
    // be opened, AT_FDCWD, and Name() is then the whole path, so that each
    // call finds out for itself what is wrong.
    int Folder() const noexcept;
    // The file's name in Folder().
    const std::string& Name() const noexcept { return m_name; }

    bool FolderIsOpen() const noexcept { return m_folder != nullptr; }
    // Why the folder could not be opened.
    const Cause& FolderCause() const noexcept { return m_folderCause; }

private:
    std::string m_path;
    std::shared_ptr<const File> m_folder; // null where it could not be opened
    Cause m_folderCause;
    std::string m_name;
};

} // namespace partwright
