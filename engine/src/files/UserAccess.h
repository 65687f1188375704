#pragma once

#include <sys/types.h>

#include <vector>

namespace partwright {

// Whether a given user could read a file, as the kernel decides it for that
// user: the owner's, the group's or the others' rights, or the entries of
// the file's access ACL, with every group the user belongs to. For root
// handing a file to a user: not the bytes of a file that they could not read.
class UserAccess {
public:
    explicit UserAccess(uid_t user);

    // Whether the user could read the file open as fd. False where that
    // cannot be told.
    bool MayRead(int fd) const;

private:
    bool InGroup(gid_t group) const;

    uid_t m_user;
    std::vector<gid_t> m_groups; // the user's primary group first, where it has an account
};

} // namespace partwright
