#pragma once

#include "failures/Result.h"
#include "files/File.h"

#include <partwright/Cause.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace partwright {

// What decides whether a file at a name in a folder may be replaced by one
// of ours, asked once for the folder.
struct FolderRules {
    uid_t user = 0;  // our effective user
    uid_t owner = 0; // the folder's
    bool sticky = false;
    bool othersMayWrite = false; // the group or everyone may make names in it

    // The folder open as folder (a descriptor, or AT_FDCWD).
    static FolderRules Of(int folder);

    // Whether a regular file of that status may not be replaced here, as
    // the kernel's strictest protected_regular would refuse to open it: a
    // sticky folder that others may write, and a file that is neither ours
    // nor the folder owner's. Root is held to it too: that is its point.
    bool Protects(const struct stat& file) const noexcept;
};

// What stands at a name that a new file is to take, looked at just before
// it takes it. A file there is opened and locked alone to learn whether
// another process holds it, and let go at once: closed while it still has
// its name, its last close costs nothing, where a file that loses its name
// while open is freed through ext4's list of orphans, one at a time (a
// third of a split's time over a set of 1 KB segments).
struct AtName {
    bool free = false; // nothing of that name
    Cause refusal;     // why it may not be replaced
};

// A symbolic link there is replaced, never followed. A folder, a FIFO, a
// device or a socket, a file marked read-only, one that we may not write or
// that the kernel keeps unchanged (immutable, append-only), one that
// another process holds locked, and one that rules protect, may not be
// replaced: refusal says why. Nothing is opened but a regular file.
AtName LookAtName(int folder, const std::string& name, const FolderRules& rules);

// Takes from the file open as fd the permission bits that mode lacks, so
// that a file made with what the umask leaves has no more than mode either.
Result<void> KeepOnlyModeBits(int fd, mode_t mode);

// A new file in a folder that takes its name only once it is whole, so that
// no kill, however abrupt, leaves part of it under that name: unnamed where
// the file system allows (O_TMPFILE), else under a hidden temporary name
// that goes with the object. It is never a link to anything, nor a file that
// some other name shares. Cheaper than a PendingFile for the many files of a
// split: no lock (no other process can reach it), its permission bits given
// at its making, and one link where its name is free.
class NewFile {
public:
    NewFile() = default;
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    // Makes the file in folder (a descriptor that outlives it) with mode's
    // permission bits, less the umask. No file, and why, on failure.
    static NewFile Create(int folder, mode_t mode, Cause& why);

    int Fd() const noexcept { return m_file.Fd(); }
    bool IsOpen() const noexcept { return m_file.IsOpen(); }

    enum class Named {
        Yes,
        Taken,    // the free name was taken in between: look again
        No,       // Why() says why
        LostData, // closing it reported lost data (Why()): it has no name
    };
    // Gives the file name in its folder and closes it. at is what LookAtName
    // found there (and may no longer hold true): a free name is linked to,
    // which never takes it from what came to have it in between; anything
    // else is replaced in one rename.
    Named TakeName(const std::string& name, const AtName& at);
    const Cause& Why() const noexcept { return m_why; }

private:
    int m_folder = -1;
    File m_file;
    std::string m_temporaryName; // while the file has one
    Cause m_why;
};

// Gives file its name in folder as every new file of ours takes one: what
// stands there is looked at and replaced, unless it may not be; a free name
// that another took in between is looked at again, a few times. Throws
// EFCreateError (for path) or EWriteError where the file lost data.
void GiveName(NewFile& file, int folder, const std::string& name, const std::string& path,
              const FolderRules& rules);

} // namespace partwright
