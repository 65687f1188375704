// A file that an operation replaces by renaming a new one over it: the join's
// recreated file and the split's main file. The rename must not pass over
// what protects the old file, and the new file is what the old one was to
// its owner. No operation holds a lock while its last box is open.
#include "Fixtures.h"

#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Operations.h>
#include <partwright/SetInspection.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace partwright {
namespace {

using testing::AsUnprivilegedUser;
using testing::Descriptor;
using testing::ExpectFailure;
using testing::HeldLock;
using testing::kNobody;
using testing::OwnedByUnprivilegedUser;
using testing::RecordingFeedback;
using testing::TempFolderTest;
using Refusals = std::vector<RecordingFeedback::Refusal>;

constexpr const char* kCantRecreate = "Error:  Can't recreate file.  Please try again.";

bool IsRoot() {
    return ::geteuid() == 0;
}

struct stat StatusOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

std::optional<std::string> Attribute(const std::string& path, const char* name) {
    char value[256];
    const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
    if (size < 0)
        return std::nullopt;
    return std::string(value, static_cast<std::size_t>(size));
}

// An access ACL as the kernel stores it: the owner may read and write, user
// 65534 may read, the group and others nothing.
std::string AccessAcl() {
    struct Entry {
        std::uint16_t tag, permissions;
        std::uint32_t id;
    };
    const std::uint32_t version = 2;
    const Entry entries[] = {
        {0x01, 6, ~0u}, {0x02, 4, kNobody}, {0x04, 0, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}};
    std::string bytes(reinterpret_cast<const char*>(&version), sizeof version);
    bytes.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return bytes;
}

class ReplaceTest : public TempFolderTest {
protected:
    // The set of data, counting the segments given, with "old" under its name.
    std::string MakeSet(const std::vector<std::string>& segments) {
        const std::string mainFile = TempFolderTest::MakeSet("data", segments);
        Write(Path("data"), "old");
        return mainFile;
    }

    // Joins mainFile expecting the refusal box, nothing copied, "old" kept;
    // gives the refusals the caller was told of.
    Refusals ExpectJoinRefused(const std::string& mainFile) {
        RecordingFeedback feedback;
        EXPECT_FALSE(JoinFile(mainFile, feedback));
        EXPECT_EQ(feedback.Message(), kCantRecreate);
        EXPECT_EQ(feedback.positions, std::vector<int>{0}) << "a segment was copied";
        EXPECT_EQ(Read(Path("data")), "old");
        return feedback.refusals;
    }
};

TEST_F(ReplaceTest, AJoinKeepsWhatTheReplacedFileWasToItsOwner) {
    const std::string mainFile = MakeSet({"new b", "ytes"});
    const std::string target = Path("data");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    OwnedByUnprivilegedUser(target);
    const bool attributes = ::setxattr(target.c_str(), "user.origin", "kept", 4, 0) == 0;
    const bool acl = ::setxattr(target.c_str(), "system.posix_acl_access", AccessAcl().data(),
                                AccessAcl().size(), 0) == 0;
    const struct stat before = StatusOf(target);

    RecordingFeedback feedback;
    ASSERT_TRUE(JoinFile(mainFile, feedback));
    EXPECT_EQ(Read(target), "new bytes");
    const struct stat after = StatusOf(target);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    if (attributes) {
        EXPECT_EQ(Attribute(target, "user.origin"), "kept");
    }
    if (acl) {
        EXPECT_EQ(Attribute(target, "system.posix_acl_access"), AccessAcl());
    }
    if (!attributes || !acl)
        GTEST_SKIP() << "this file system keeps no user attributes or no ACLs";
}

TEST_F(ReplaceTest, AResplitMainFileKeepsTheOldOnesModeOwnerAndGroup) {
    for (const std::size_t size : {3000u, 0u}) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        Write(Path("data"), Pattern(size));
        Write(MainFileName(Path("data")), MainFileText("data", 7));
        ASSERT_EQ(::chmod(MainFileName(Path("data")).c_str(), 0640), 0);
        OwnedByUnprivilegedUser(MainFileName(Path("data")));
        const struct stat before = StatusOf(MainFileName(Path("data")));
        RecordingFeedback feedback;
        ASSERT_TRUE(SplitFile(Path("data"), 1, feedback));
        EXPECT_EQ(Read(MainFileName(Path("data"))), MainFileText("data", size > 0 ? 3 : 0));
        const struct stat after = StatusOf(MainFileName(Path("data")));
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
    }
}

// The rename gives the name a new file: the file's other names keep the old
// bytes, and the caller is told, by the join and by a look at the set.
TEST_F(ReplaceTest, OtherNamesOfTheReplacedFileKeepTheOldBytes) {
    const std::string mainFile = MakeSet({"new"});
    ASSERT_EQ(::link(Path("data").c_str(), Path("other name").c_str()), 0);

    struct Names : SetReport {
        void Segment(const SegmentFound&) override {}
        void Missing(std::int32_t, std::int32_t) override {}
        void RecreatedFileHasOtherNames(const std::string& path, std::uint64_t count) override {
            told.emplace_back(path, count);
        }
        std::vector<std::pair<std::string, std::uint64_t>> told;
    } inspection;
    InspectSet(mainFile, inspection);
    const std::vector<std::pair<std::string, std::uint64_t>> once{{Path("data"), 1}};
    EXPECT_EQ(inspection.told, once);

    struct Feedback : RecordingFeedback {
        void ReplacedFileHadOtherNames(const std::string& path, std::uint64_t count) override {
            told.emplace_back(path, count);
        }
        std::vector<std::pair<std::string, std::uint64_t>> told;
    } feedback;
    ASSERT_TRUE(JoinFile(mainFile, feedback));
    EXPECT_EQ(Read(Path("data")), "new");
    EXPECT_EQ(Read(Path("other name")), "old");
    EXPECT_EQ(feedback.told, once);
}

TEST_F(ReplaceTest, AJoinHonoursAnotherProcessesLockOnTheFileItReplaces) {
    const std::string mainFile = MakeSet({"new b", "ytes"});
    for (const int lock : {LOCK_SH, LOCK_EX}) {
        SCOPED_TRACE(lock == LOCK_SH ? "shared" : "exclusive");
        const HeldLock other(Path("data"), lock);
        EXPECT_EQ(ExpectJoinRefused(mainFile), (Refusals{{Path("data"), Cause::InUse()}}));
    }
    // While the join copies, the old file is held for it.
    RecordingFeedback feedback;
    std::vector<bool> lockable;
    feedback.afterSegment = [&](int) {
        const Descriptor old(::open(Path("data").c_str(), O_RDONLY | O_CLOEXEC));
        lockable.push_back(::flock(old.Get(), LOCK_SH | LOCK_NB) == 0);
    };
    ASSERT_TRUE(JoinFile(mainFile, feedback));
    EXPECT_EQ(lockable, (std::vector<bool>{false, false}));
    EXPECT_EQ(Read(Path("data")), "new bytes");
}

// Another join of the set holds its main file alone.
TEST_F(ReplaceTest, ASecondJoinOfTheSetRefuses) {
    const std::string mainFile = MakeSet({"new"});
    const HeldLock otherJoin(mainFile, LOCK_EX);
    EXPECT_EQ(ExpectJoinRefused(mainFile), (Refusals{{mainFile, Cause::InUse()}}));
}

// In a sticky folder such as /tmp only the name's owner may rename over it:
// found out before a segment is copied, not at the rename.
TEST_F(ReplaceTest, AStickyFolderWhereTheNameIsSomeoneElsesRefusesFirst) {
    if (!IsRoot())
        GTEST_SKIP() << "needs root, to make a file of another user";
    const std::string mainFile = MakeSet({"new"});
    for (const auto& name : Names()) {
        if (name != "data")
            OwnedByUnprivilegedUser(Path(name));
    }
    ASSERT_EQ(::chmod(Path("data").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(Folder().c_str(), 01777), 0);
    Refusals refusals;
    {
        AsUnprivilegedUser user;
        refusals = ExpectJoinRefused(mainFile);
    }
    ASSERT_EQ(::chmod(Folder().c_str(), 0755), 0);
    EXPECT_EQ(refusals, (Refusals{{Path("data"), Cause::System(EPERM)}}));
}

TEST_F(ReplaceTest, ASplitOfAnEmptySourceHonoursALockOnTheOldMainFile) {
    Write(Path("data"), "");
    Write(MainFileName(Path("data")), MainFileText("data", 2));
    const HeldLock join(MainFileName(Path("data")), LOCK_SH);
    RecordingFeedback feedback;
    ExpectFailure<EFCreateError>([&] { SplitFile(Path("data"), 1, feedback); },
                                 "Cannot create file \"" + MainFileName(Path("data")) +
                                     "\". The file is in use by another process");
    EXPECT_EQ(Read(MainFileName(Path("data"))), MainFileText("data", 2));
}

// A file with no write bit at all is read-only for root as well.
TEST_F(ReplaceTest, TheReadOnlyMarkHoldsForRootToo) {
    if (!IsRoot())
        GTEST_SKIP() << "for root; other users are held by the permission bits themselves";
    const std::string base = Path("data");
    const auto readOnly = [](const std::string& path) {
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    };
    const std::string cantCreate = "Cannot create file \"";
    struct Case {
        const char* what;
        std::string marked;
        bool join;
        std::string failure; // empty: the join's refusal box
    };
    const Case cases[] = {
        {"a read-only segment", SegmentFileName(base, 1), false,
         cantCreate + SegmentFileName(base, 1) + "\". Permission denied"},
        {"a read-only main file", MainFileName(base), false,
         cantCreate + MainFileName(base) + "\". Permission denied"},
        {"a read-only recreated file", base, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string mainFile = MakeSet({"new"});
        readOnly(c.marked);
        if (c.join) {
            EXPECT_EQ(ExpectJoinRefused(mainFile), (Refusals{{base, Cause::System(EACCES)}}));
        } else {
            Write(base, Pattern(10));
            RecordingFeedback feedback;
            ExpectFailure<EFCreateError>([&] { SplitFile(base, 1, feedback); }, c.failure);
            EXPECT_EQ(Read(c.marked), c.marked == base + ".1.fss" ? "new" : MainFileText(base, 1));
        }
        ASSERT_EQ(::chmod(c.marked.c_str(), 0644), 0);
    }
    // Any write bit lets root write.
    const std::string mainFile = MakeSet({"new"});
    ASSERT_EQ(::chmod(base.c_str(), 0200), 0);
    RecordingFeedback feedback;
    EXPECT_TRUE(JoinFile(mainFile, feedback));
}

// When the last box opens, every file the operation held can be locked.
TEST_F(ReplaceTest, NoFileIsLockedWhileTheLastBoxIsOpen) {
    struct Probe : RecordingFeedback {
        void ShowMessage(MessageKind kind, const std::string& text) override {
            RecordingFeedback::ShowMessage(kind, text);
            for (const auto& path : paths) {
                const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
                lockable.push_back(file && ::flock(file.Get(), LOCK_EX | LOCK_NB) == 0);
            }
        }
        std::vector<std::string> paths;
        std::vector<bool> lockable;
    };
    struct Case {
        const char* what;
        std::function<bool(Probe&)> run;
        std::vector<std::string> held;
    };
    const std::string base = Path("data");
    const std::string odd = Path("odd:name");
    Write(odd, "x");
    Write(Path("bad.fsm"), "not a main file\r\n");
    Write(Path("folder.fsm"), MainFileText("folder", 1));
    ASSERT_EQ(::mkdir(Path("folder").c_str(), 0777), 0);
    const Case cases[] = {
        {"a split's Done!!",
         [&](Probe& p) {
             Write(base, Pattern(3000));
             return SplitFile(base, 1, p);
         },
         {base, MainFileName(base)}},
        {"a split's refusal of the name", [&](Probe& p) { return SplitFile(odd, 1, p); }, {odd}},
        {"a join's Complete!",
         [&](Probe& p) { return JoinFile(MainFileName(base), p); },
         {MainFileName(base), SegmentFileName(base, 3), base}},
        {"a join's corrupted main file",
         [&](Probe& p) { return JoinFile(Path("bad.fsm"), p); },
         {Path("bad.fsm")}},
        {"a join's refusal to recreate",
         [&](Probe& p) { return JoinFile(Path("folder.fsm"), p); },
         {Path("folder.fsm")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Probe probe;
        probe.paths = c.held;
        c.run(probe);
        EXPECT_EQ(probe.messages.size(), 1u);
        EXPECT_EQ(probe.lockable, std::vector<bool>(c.held.size(), true));
    }
}

} // namespace
} // namespace partwright
