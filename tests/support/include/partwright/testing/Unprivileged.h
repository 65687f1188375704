#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <string>

namespace partwright::testing {

// The user and group "nobody", whom no permission bit of ours lets in.
inline constexpr uid_t kNobody = 65534;

// Runs a test's permission checks as that user when the tests run as root,
// for whom no permission bit counts.
class AsUnprivilegedUser {
public:
    AsUnprivilegedUser() : m_wasRoot(::geteuid() == 0) {
        if (m_wasRoot) {
            EXPECT_EQ(::setegid(kNobody), 0);
            EXPECT_EQ(::seteuid(kNobody), 0);
        }
    }
    AsUnprivilegedUser(const AsUnprivilegedUser&) = delete;
    AsUnprivilegedUser& operator=(const AsUnprivilegedUser&) = delete;
    ~AsUnprivilegedUser() {
        if (m_wasRoot) {
            EXPECT_EQ(::seteuid(0), 0);
            EXPECT_EQ(::setegid(0), 0);
        }
    }

private:
    bool m_wasRoot;
};

// Gives path (not a link's target) to that user when we are root, so that
// its permission bits decide what the user may do.
inline void OwnedByUnprivilegedUser(const std::string& path) {
    if (::geteuid() == 0) {
        EXPECT_EQ(::lchown(path.c_str(), kNobody, kNobody), 0) << path;
    }
}

} // namespace partwright::testing
