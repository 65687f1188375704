#pragma once

#include "failures/Result.h"
#include "files/File.h"
#include "files/Place.h"

#include <partwright/Cause.h>

#include <optional>
#include <string>

namespace partwright {

// A new file that takes its name only when it is complete, so that a failed
// or killed run never leaves half a file under that name nor replaces an
// older one. It has no name at all where the file system allows (O_TMPFILE)
// and is linked straight to its name where nothing has it; otherwise it goes
// through a hidden name in the same folder, made from the final name
// (TemporaryNameFor), removed unless Commit() succeeds. The file is locked
// while we hold it, so that a run killed between the two names leaves a copy
// that the next run can tell from one in use (RemoveLeftOver). Names are
// taken relative to the folder, so a path near the system's limit works as
// well as the final name does.
class PendingFile {
public:
    PendingFile() = default;
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    // Creates the file in folder's folder, locked with no sharing, to take
    // name there at Commit(); folder must outlive it. On failure the result
    // holds no file and Why() says why.
    static PendingFile Create(const Place& folder, std::string name);

    bool IsOpen() const noexcept { return m_file.IsOpen(); }
    int Fd() const noexcept { return m_file.Fd(); }
    const Cause& Why() const noexcept { return m_cause; }

    // Gives the file its name, replacing whatever had it (a symbolic
    // link is replaced, not followed), and closes it; or the cause of the
    // step that failed.
    Result<void> Commit();
    // Commit, throwing the failure of the step that failed, the name's as
    // path; durable: the file's bytes reach the disk before it takes its
    // name (Flush), and the folder's record of the name after (FlushFolder).
    void Commit(const std::string& path, bool durable);

    // The hidden name that a file to be called name goes through:
    // ".partwright-" and twelve hexadecimal digits of name's SHA-256, ".tmp".
    static std::string TemporaryNameFor(const std::string& name);
    // Removes what a run of ours that was ended (a kill, a crash) left under
    // name's hidden name in place's folder: only a regular file of ours with
    // no other name that no process holds. Gives the name removed.
    static std::optional<std::string> RemoveLeftOver(const Place& place, const std::string& name);
    // Waits until the file's bytes are on the disk, so that a crash after
    // it took the name cannot leave the name with less. Throws EWriteError.
    void Flush();
    // After Commit: waits until the folder's record of the name is on the
    // disk. Throws EWriteError.
    void FlushFolder();

private:
    const Place* m_place = nullptr;
    std::string m_name;
    File m_file;
    std::string m_temporaryName; // while the file has a temporary name
    Cause m_cause;
};

// The pieces of a pending file that a split's segments share (NewFile.h).
// A hidden name for a file being made, unlikely to be taken, short enough
// for any folder.
std::string RandomTemporaryName();
// Whether an O_TMPFILE open that failed with errorNumber may only mean that
// the file system has no unnamed files.
bool MayLackUnnamedFiles(int errorNumber);

} // namespace partwright
