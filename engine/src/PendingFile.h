#pragma once

#include "File.h"

#include <string>

namespace partwright {

// A new file that takes its name only when it is complete, so that a failed
// or killed run never leaves half a file under that name nor replaces an
// older one. It has no name at all where the file system allows (O_TMPFILE),
// otherwise a hidden temporary name in the same folder, removed unless
// Commit() succeeds. Names are taken relative to the folder, so a path near
// the system's limit works as well as the final name does.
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

    // Gives the file the name (a name in the folder, no slash), replacing
    // whatever had it (a symbolic link is replaced, not followed), and
    // closes it. 0, or the errno of the step that failed.
    int Commit(const std::string& name);

private:
    File m_folder;
    File m_file;
    std::string m_temporaryName; // while the file has a temporary name
};

} // namespace partwright
