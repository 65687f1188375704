#include "files/UserAccess.h"

#include "files/System.h"

#include <acl/libacl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace partwright {

namespace {

// Far above what any system lets a user be in (NGROUPS_MAX is 65536).
constexpr int kMostGroups = 1 << 20;

struct FreeAcl {
    void operator()(void* acl) const noexcept { ::acl_free(acl); }
};
using Acl = std::unique_ptr<std::remove_pointer_t<acl_t>, FreeAcl>;

bool Reads(acl_entry_t entry) {
    acl_permset_t permissions;
    return ::acl_get_permset(entry, &permissions) == 0 &&
           ::acl_get_perm(permissions, ACL_READ) == 1;
}

// The id that a named entry is for.
std::optional<id_t> Qualifier(acl_entry_t entry) {
    void* qualifier = ::acl_get_qualifier(entry);
    if (qualifier == nullptr)
        return std::nullopt;
    const id_t id = *static_cast<id_t*>(qualifier);
    ::acl_free(qualifier);
    return id;
}

} // namespace

UserAccess::UserAccess(uid_t user) : m_user(user) {
    std::vector<char> buffer(16384);
    passwd account;
    passwd* found = nullptr;
    if (::getpwuid_r(user, &account, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return; // no account: no group counts for the user
    int count = 32;
    for (;;) {
        m_groups.resize(static_cast<std::size_t>(count));
        const int wanted = count;
        if (::getgrouplist(account.pw_name, account.pw_gid, m_groups.data(), &count) >= 0) {
            m_groups.resize(static_cast<std::size_t>(count));
            return;
        }
        if (count <= wanted) // not for want of room
            count = wanted * 2;
        if (count > kMostGroups) {
            m_groups.clear();
            return;
        }
    }
}

bool UserAccess::InGroup(gid_t group) const {
    return std::find(m_groups.begin(), m_groups.end(), group) != m_groups.end();
}

bool UserAccess::MayRead(int fd) const {
    if (m_user == 0)
        return true;
    struct stat status;
    if (sys::Fstat(fd, &status) != 0)
        return false;
    if (status.st_uid == m_user)
        return (status.st_mode & S_IRUSR) != 0;
    const Acl acl(sys::GetAcl(fd));
    if (!acl) // no ACL to be had: the permission bits alone
        return InGroup(status.st_gid) ? (status.st_mode & S_IRGRP) != 0
                                      : (status.st_mode & S_IROTH) != 0;
    // The order in which the kernel looks: a named user's entry, then every
    // group entry that the user is in (one that reads is enough), then the
    // others'. The mask limits the named entries and the owning group's.
    bool maskReads = true, namedUser = false, namedUserReads = false;
    bool inAGroup = false, aGroupReads = false, othersRead = false;
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(acl.get(), which, &entry) == 1;
         which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        if (::acl_get_tag_type(entry, &tag) != 0)
            return false;
        switch (tag) {
        case ACL_MASK:
            maskReads = Reads(entry);
            break;
        case ACL_USER:
            if (Qualifier(entry) == std::optional<id_t>(m_user)) {
                namedUser = true;
                namedUserReads = Reads(entry);
            }
            break;
        case ACL_GROUP_OBJ:
            if (InGroup(status.st_gid)) {
                inAGroup = true;
                aGroupReads = aGroupReads || Reads(entry);
            }
            break;
        case ACL_GROUP:
            if (const auto group = Qualifier(entry); group && InGroup(static_cast<gid_t>(*group))) {
                inAGroup = true;
                aGroupReads = aGroupReads || Reads(entry);
            }
            break;
        case ACL_OTHER:
            othersRead = Reads(entry);
            break;
        default:
            break;
        }
    }
    if (namedUser)
        return namedUserReads && maskReads;
    if (inAGroup)
        return aGroupReads && maskReads;
    return othersRead;
}

} // namespace partwright
