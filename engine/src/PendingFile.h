#pragma once

#include "File.h"

#include <string>

namespace partwright {

// A new file that takes its name only when it is complete, so that a failed
// or killed run never leaves half a file under that name nor replaces an
// older one. It has no name at all where the file system allows (O_TMPFILE),
// otherwise a hidden temporary name in the same folder, removed unless
// Commit() succeeds.
class PendingFile {
public:
    PendingFile() = default;
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    // Creates the file in folder ("" is the current folder; else it ends in
    // a slash), locked with no sharing. On failure the result holds no file
    // and errorNumber says why.
    static PendingFile Create(const std::string& folder, int& errorNumber);

    bool IsOpen() const noexcept { return m_file.IsOpen(); }
    int Fd() const noexcept { return m_file.Fd(); }

    // Gives the file the name path (in the same folder), replacing whatever
    // had that name (a symbolic link is replaced, not followed), and closes
    // it. 0, or the errno of the step that failed.
    int Commit(const std::string& path);

private:
    File m_file;
    std::string m_folder;
    std::string m_temporaryPath; // while the file has a temporary name
};

} // namespace partwright
