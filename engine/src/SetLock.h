#pragma once

#include "File.h"
#include "Place.h"

#include <string>
#include <string_view>

namespace partwright {

// Holds the set of a base path for one split, from before its first segment
// to its end, so that a second split of the same base path (in any process)
// refuses before it changes anything, where it would otherwise write its
// segments among ours.
//
// The lock is a flock on a small hidden file beside the set, SetLockName:
// the kernel lets it go with the process, however it ends, so a lock file
// that a kill leaves behind stops nothing (the next split of the set takes
// it, and removes it when done). Only a lock file of our own user is
// honoured (root honours every one): another user who may make names in the
// folder cannot block our splits for good with a file of theirs held open;
// where such a file, or anything but a plain file, stands at the name, or
// the folder takes no new name, the split goes on unheld, as it did before
// there was a lock, and its segments say what is wrong. The file is 0600, so
// that no one else (but root) can open it to hold it. Between two users the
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
    const Place& m_base;
    std::string m_name;
    File m_file;
};

// The lock file's name for the set whose files are named after setName: of
// a fixed length, whatever the set's name.
std::string SetLockName(std::string_view setName);

} // namespace partwright
