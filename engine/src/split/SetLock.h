#pragma once

#include "files/File.h"
#include "files/Place.h"

#include <string>

namespace partwright {

// Where the lock of a set is: the machine's folder for lock files, shared
// by every user, or where that cannot be opened the set's own folder.
inline constexpr const char* kLockFolder = "/run/lock";

// The lock file of the set whose base path base holds.
struct SetLockPlace {
    File folder;      // no file: the set's folder cannot be opened
    std::string name; // named after the set's folder's identity and the set's name
    std::string path; // for tests and messages

    static SetLockPlace Of(const Place& base);
};

// Holds the set of a base path for one split, from before its first segment
// to its end, so that a second split of the same base path (in any process)
// refuses before it changes anything, where it would otherwise write its
// segments among ours.
//
// The lock is a flock on a small file named after the set (SetLockPlace):
// the kernel lets it go with the process, however it ends, so a lock file
// that a kill leaves behind stops nothing (the next split of the set takes
// it, and removes it when done). It lies in /run/lock, not beside the set,
// so that it takes no inode from the set's file system (whose free inodes
// the set needs to the last) and leaves nothing in the user's folder. Only a
// lock file of our own user is honoured (root honours every one): another
// user cannot block our splits for good with a file of theirs held open;
// where such a file, or anything but a plain file, stands at the name, or no
// file can be made, the split goes on unheld, as it did before there was a
// lock, and its segments say what is wrong. The file is 0600, so that no
// one else (but root) can open it to hold it. Between two users the
// segments' own rules keep the sets apart: neither replaces a segment that
// it may not write, and a segment of another user in a sticky folder is
// refused.
class SetLock {
public:
    // Throws EFCreateError, naming the set's main file, where another split
    // holds the set.
    explicit SetLock(const Place& base);
    SetLock(const SetLock&) = delete;
    SetLock& operator=(const SetLock&) = delete;
    ~SetLock();

    bool Held() const noexcept { return m_file.IsOpen(); }

private:
    SetLockPlace m_place;
    File m_file;
};

} // namespace partwright
