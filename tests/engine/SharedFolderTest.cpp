// Joins in a folder that another user can write to, and joins run by root:
// no symbolic link of another user is followed, no bytes go to a user who
// could not read them, no privilege goes to new bytes, and a file that its
// marks protect is refused before anything is copied. Run as root and as
// user 65534; the cases that need root to lay out their files skip without.
#include "Fixtures.h"

#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Operations.h>
#include <partwright/SetInspection.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace partwright {
namespace {

using testing::AsUnprivilegedUser;
using testing::Descriptor;
using testing::ExpectFailure;
using testing::FaultInjection;
using testing::kNobody;
using testing::RecordingFeedback;
using testing::TempFolderTest;
using Refusals = std::vector<RecordingFeedback::Refusal>;

constexpr uid_t kRoot = 0;
constexpr uid_t kThirdUser = 1234; // neither root nor 65534, and no account
constexpr const char* kCantRecreate = " Can't recreate file.  Please try again.";

bool IsRoot() {
    return ::geteuid() == 0;
}

void Own(const std::string& path, uid_t user) {
    ASSERT_EQ(::lchown(path.c_str(), user, user), 0) << path;
}

void Chmod(const std::string& path, mode_t mode) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

struct stat StatusOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

bool HasAttribute(const std::string& path, const char* name) {
    return ::lgetxattr(path.c_str(), name, nullptr, 0) >= 0;
}

// Sets an access ACL written as getfacl writes it; false where the file
// system keeps none.
bool SetAcl(const std::string& path, const char* text) {
    const acl_t acl = ::acl_from_text(text);
    EXPECT_NE(acl, nullptr) << text;
    const bool set = acl != nullptr && ::acl_set_file(path.c_str(), ACL_TYPE_ACCESS, acl) == 0;
    ::acl_free(acl);
    return set;
}

// chattr +i or -i (flag FS_IMMUTABLE_FL), +a or -a (FS_APPEND_FL).
bool SetFlag(const std::string& path, int flag, bool on) {
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    int flags = 0;
    if (!file || ::ioctl(file.Get(), FS_IOC_GETFLAGS, &flags) != 0)
        return false;
    flags = on ? flags | flag : flags & ~flag;
    return ::ioctl(file.Get(), FS_IOC_SETFLAGS, &flags) == 0;
}

// In its scope the case runs as user 65534, or stays root.
class RunAs {
public:
    explicit RunAs(bool nobody) {
        if (nobody)
            m_user.emplace();
    }

private:
    std::optional<AsUnprivilegedUser> m_user;
};

class SharedFolderTest : public TempFolderTest {
protected:
    void SetUp() override {
        if (!IsRoot())
            GTEST_SKIP() << "needs root, to make files of other users";
        Chmod(Folder(), 0755);
    }

    // A folder of that owner, writable by all and not sticky, as a shared
    // folder of a group often is.
    std::string SharedFolder(const std::string& name, uid_t owner, mode_t mode = 0777) {
        const std::string folder = Path(name);
        EXPECT_EQ(::mkdir(folder.c_str(), 0700), 0) << folder;
        Own(folder, owner);
        Chmod(folder, mode);
        return folder;
    }
};

// A segment's link is followed where its owner is the user who joins, or the
// folder's owner made it; anyone else's link is refused before anything is
// made, by the join and by the look at the set alike.
TEST_F(SharedFolderTest, ASegmentsLinkIsFollowedOnlyWhereItsOwnerIsUsOrTheFolders) {
    struct Case {
        const char* what;
        bool asNobody;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    };
    const Case cases[] = {
        {"root's own link, in root's folder", false, kRoot, kRoot, true},
        {"another user's link, in root's folder", false, kRoot, kNobody, false},
        {"the folder's owner's link", false, kNobody, kNobody, true},
        {"the user's own link, in root's folder", true, kRoot, kNobody, true},
        {"root's link, in the user's folder", true, kNobody, kRoot, false},
        {"a third user's link, in root's folder", true, kRoot, kThirdUser, false},
    };
    Write(Path("secret"), "secret ");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = SharedFolder("shared" + std::to_string(++n), c.folderOwner);
        const std::string base = folder + "/data";
        ASSERT_EQ(::symlink(Path("secret").c_str(), SegmentFileName(base, 1).c_str()), 0);
        Own(SegmentFileName(base, 1), c.linkOwner);
        Write(SegmentFileName(base, 2), "bytes");
        Write(MainFileName(base), MainFileText("data", 2));
        const auto before = Names();

        struct Segments : SetReport {
            void Segment(const SegmentFound& found) override { causes.push_back(found.cause); }
            void Missing(std::int32_t, std::int32_t) override {}
            std::vector<Cause> causes;
        } inspection;
        RecordingFeedback feedback;
        {
            const RunAs user(c.asNobody);
            InspectSet(MainFileName(base), inspection);
            if (c.followed) {
                EXPECT_TRUE(JoinFile(MainFileName(base), feedback));
            } else {
                ExpectFailure<EFOpenError>([&] { JoinFile(MainFileName(base), feedback); },
                                           "Cannot open file \"" + SegmentFileName(base, 1) +
                                               "\". It is a symbolic link of another user");
            }
        }
        const Cause expected = c.followed ? Cause() : Cause::ForeignLink();
        EXPECT_EQ(inspection.causes, (std::vector<Cause>{expected, Cause()}));
        if (c.followed) {
            EXPECT_EQ(Read(base), "secret bytes");
        } else {
            EXPECT_EQ(testing::ListFolder(folder).size(), 3u) << "something was made";
            EXPECT_EQ(feedback.positions, std::vector<int>{0});
        }
        EXPECT_EQ(Names(), before);
    }
}

// Each link on the way is judged in its own folder, and the main file's too.
TEST_F(SharedFolderTest, ALinkFurtherOnAndTheMainFilesLinkAreJudgedAlike) {
    Write(Path("secret"), "secret");
    const std::string shared = SharedFolder("shared", kRoot);
    const std::string other = SharedFolder("other", kRoot);
    const std::string base = shared + "/data";
    // Root's own link, which leads to another user's link in a folder of root's.
    ASSERT_EQ(::symlink(Path("secret").c_str(), (other + "/planted").c_str()), 0);
    Own(other + "/planted", kNobody);
    ASSERT_EQ(::symlink("../other/planted", SegmentFileName(base, 1).c_str()), 0);
    Write(MainFileName(base), MainFileText("data", 1));
    RecordingFeedback feedback;
    ExpectFailure<EFOpenError>([&] { JoinFile(MainFileName(base), feedback); },
                               "Cannot open file \"" + SegmentFileName(base, 1) +
                                   "\". It is a symbolic link of another user");

    // Made the folder's owner's, the same chain is followed.
    Own(other, kNobody);
    ASSERT_TRUE(JoinFile(MainFileName(base), feedback));
    EXPECT_EQ(Read(base), "secret");

    // A main file that another user's link stands for.
    const std::string mainFile = shared + "/copy.fsm";
    ASSERT_EQ(::symlink(MainFileName(base).c_str(), mainFile.c_str()), 0);
    Own(mainFile, kNobody);
    ExpectFailure<EFOpenError>([&] { JoinFile(mainFile, feedback); },
                               "Cannot open file \"" + mainFile +
                                   "\". It is a symbolic link of another user");
}

// Root hands the new file to the old one's owner only where that owner could
// have read every segment; else it stays root's, for its owner alone.
TEST_F(SharedFolderTest, RootGivesTheNewFileOnlyToAnOwnerWhoCouldReadEverySegment) {
    struct Case {
        const char* what;
        std::function<bool(const std::string& segment)> restrict; // false: not possible here
        bool given;
    };
    const Case cases[] = {
        {"every segment readable by all", [](const std::string&) { return true; }, true},
        {"a segment for root alone",
         [](const std::string& s) { return ::chmod(s.c_str(), 0600) == 0; }, false},
        {"a segment that the owner's group may read",
         [](const std::string& s) {
             return ::chown(s.c_str(), kRoot, kNobody) == 0 && ::chmod(s.c_str(), 0640) == 0;
         },
         true},
        {"a segment for root alone but for an ACL entry of the owner's",
         [](const std::string& s) {
             return SetAcl(s.c_str(), "user::rw-,user:65534:r--,group::---,mask::r--,other::---");
         },
         true},
        {"a segment readable by all but the owner, by an ACL entry",
         [](const std::string& s) {
             return SetAcl(s.c_str(), "user::rw-,user:65534:---,group::r--,mask::r--,other::r--");
         },
         false},
    };
    bool allRan = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string mainFile = MakeSet("data", {"new b", "ytes"});
        const std::string target = Path("data");
        Write(target, "old");
        Own(target, kNobody);
        Chmod(target, 0640);
        if (!c.restrict(SegmentFileName(target, 2))) {
            allRan = false;
            continue;
        }
        using Told = std::vector<std::pair<std::string, std::uint32_t>>;
        struct : RecordingFeedback {
            void NotGivenToOwner(const std::string& path, std::uint32_t owner) override {
                told.emplace_back(path, owner);
            }
            Told told;
        } feedback;
        ASSERT_TRUE(JoinFile(mainFile, feedback));
        EXPECT_EQ(Read(target), "new bytes");
        const struct stat after = StatusOf(target);
        EXPECT_EQ(after.st_uid, c.given ? kNobody : kRoot);
        EXPECT_EQ(after.st_mode & 07777, c.given ? 0640u : 0600u);
        EXPECT_EQ(feedback.told, (c.given ? Told() : Told{{target, kNobody}}));
        ASSERT_EQ(::unlink(SegmentFileName(target, 2).c_str()), 0);
    }
    if (!allRan)
        GTEST_SKIP() << "this file system keeps no ACLs";
}

// What the kernel's rule for sticky folders (fs.protected_regular) refuses
// to open, root included, a join does not replace by a rename either.
TEST_F(SharedFolderTest, InAStickyFolderOnlyOursOrTheFolderOwnersFileIsReplaced) {
    struct Case {
        const char* what;
        bool asNobody;
        uid_t folderOwner;
        uid_t fileOwner;
        bool replaced;
    };
    const Case cases[] = {
        {"root, over another user's file in root's folder", false, kRoot, kNobody, false},
        {"root, over its own file", false, kRoot, kRoot, true},
        {"root, over the folder's owner's file", false, kNobody, kNobody, true},
        {"the user, over a third user's file in root's folder", true, kRoot, kThirdUser, false},
        {"the user, over root's file in the user's folder", true, kNobody, kRoot, false},
        {"the user, over its own file in root's folder", true, kRoot, kNobody, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = SharedFolder("tmp" + std::to_string(++n), c.folderOwner, 01777);
        const std::string base = folder + "/data";
        Write(SegmentFileName(base, 1), "new");
        Write(MainFileName(base), MainFileText("data", 1));
        Write(base, "old");
        Chmod(base, 0666);
        Own(base, c.fileOwner);
        RecordingFeedback feedback;
        {
            const RunAs user(c.asNobody);
            EXPECT_EQ(JoinFile(MainFileName(base), feedback), c.replaced);
        }
        EXPECT_EQ(Read(base), c.replaced ? "new" : "old");
        if (!c.replaced) {
            EXPECT_TRUE(feedback.ShowedOnly(MessageKind::Error, kCantRecreate));
            EXPECT_EQ(feedback.positions, std::vector<int>{0}) << "a segment was copied";
            EXPECT_EQ(feedback.refusals, (Refusals{{base, Cause::System(EPERM)}}));
        }
    }
}

// A file capability on the old file would let whatever the new bytes are run
// with that privilege.
TEST_F(SharedFolderTest, AJoinGivesTheNewFileNoCapabilityOfTheOldOne) {
    const std::string mainFile = MakeSet("data", {"new"});
    const std::string target = Path("data");
    Write(target, "old");
    Chmod(target, 0755);
    // cap_sys_admin+ep, as setcap writes it (revision 2).
    const std::uint32_t capability[] = {0x02000001, 1u << 21, 0, 0, 0};
    if (::setxattr(target.c_str(), "security.capability", capability, sizeof capability, 0) != 0)
        GTEST_SKIP() << "this file system keeps no file capabilities";
    const bool attribute = ::setxattr(target.c_str(), "user.origin", "kept", 4, 0) == 0;
    RecordingFeedback feedback;
    ASSERT_TRUE(JoinFile(mainFile, feedback));
    EXPECT_EQ(Read(target), "new");
    EXPECT_FALSE(HasAttribute(target, "security.capability"));
    EXPECT_EQ(StatusOf(target).st_mode & 07777, 0755u);
    if (attribute) {
        EXPECT_TRUE(HasAttribute(target, "user.origin")) << "the other attributes are kept";
    }
}

// An immutable or append-only file is refused before a segment is copied,
// for root too, not by the rename at the end.
TEST_F(SharedFolderTest, AnImmutableOrAppendOnlyFileIsRefusedBeforeTheCopy) {
    struct Case {
        const char* what;
        int flag;
        bool asNobody;
        bool injected; // the flag only as the system-call table reports it
        Cause cause;
    };
    const Case cases[] = {
        {"immutable, root", FS_IMMUTABLE_FL, false, false, Cause::Immutable()},
        {"append-only, root", FS_APPEND_FL, false, false, Cause::AppendOnly()},
        {"immutable, the file's owner", FS_IMMUTABLE_FL, true, false, Cause::Immutable()},
        {"append-only, the file's owner", FS_APPEND_FL, true, false, Cause::AppendOnly()},
        {"immutable, as the system reports it", FS_IMMUTABLE_FL, false, true, Cause::Immutable()},
        {"append-only, as the system reports it", FS_APPEND_FL, false, true, Cause::AppendOnly()},
    };
    std::string skipped;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = SharedFolder("marked" + std::to_string(++n), kNobody, 0755);
        const std::string base = folder + "/data";
        Write(SegmentFileName(base, 1), "new");
        Write(MainFileName(base), MainFileText("data", 1));
        Write(base, "old");
        Own(base, kNobody);
        FaultInjection faults;
        if (c.injected) {
            static int flag;
            flag = c.flag;
            faults.Calls().getInodeFlags = [](int, int* flags) {
                *flags = flag;
                return 0;
            };
        } else if (!SetFlag(base, c.flag, true)) {
            skipped = "this file system takes no immutable or append-only mark (" +
                      std::string(::strerror(errno)) + ")";
            continue;
        }
        RecordingFeedback feedback;
        {
            const RunAs user(c.asNobody);
            EXPECT_FALSE(JoinFile(MainFileName(base), feedback));
        }
        EXPECT_TRUE(feedback.ShowedOnly(MessageKind::Error, kCantRecreate));
        EXPECT_EQ(feedback.positions, std::vector<int>{0}) << "a segment was copied";
        EXPECT_EQ(feedback.refusals, (Refusals{{base, c.cause}}));
        EXPECT_EQ(Read(base), "old");
        if (!c.injected) {
            EXPECT_TRUE(SetFlag(base, c.flag, false));
        }
    }
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}

} // namespace
} // namespace partwright
