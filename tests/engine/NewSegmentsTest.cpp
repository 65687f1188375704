// Every file a split makes is new: never written through a link nor into a
// file that another name shares, and no more readable than its source. Run
// as root, and as a second user where the tests run as root, in a folder
// that another user may write.
#include "Fixtures.h"

#include <partwright/ChecksumListName.h>
#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Operations.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace partwright {
namespace {

using testing::AsUnprivilegedUser;
using testing::Descriptor;
using testing::ExpectFailure;
using testing::kNobody;
using testing::RecordingFeedback;
using testing::TempFolderTest;

mode_t ModeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

uid_t OwnerOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_uid;
}

// Sets the umask for a scope.
class Umask {
public:
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t m_old;
};

class NewSegmentsTest : public TempFolderTest {
protected:
    // Who else writes in the folder: nobody for root, root for nobody.
    static uid_t Other(bool asRoot) { return asRoot ? kNobody : 0; }

    static void GiveTo(const std::string& path, uid_t user) {
        if (::geteuid() == 0) {
            ASSERT_EQ(::lchown(path.c_str(), user, user), 0) << path;
        }
    }
};

// What another user left at segment 2's name in a folder that both may
// write (no sticky bit, so that no rule of the kernel's applies): the split
// replaces it with a new file of its own, and nothing that the name led to,
// nor any other name of it, changes.
TEST_F(NewSegmentsTest, ASegmentReplacesWhatStoodAtItsNameAndWritesIntoNothing) {
    struct Case {
        const char* what;
        // Makes it at name; gives the file whose bytes must not change.
        std::string (*make)(const std::string& folder, const std::string& name, uid_t us,
                            uid_t other);
    };
    const Case cases[] = {
        {"another user's link to a file of ours elsewhere",
         [](const std::string& folder, const std::string& name, uid_t, uid_t other) {
             const std::string victim = folder + "/elsewhere/ours";
             EXPECT_EQ(::symlink(victim.c_str(), name.c_str()), 0);
             GiveTo(name, other);
             return victim;
         }},
        {"another user's file that anyone may write (and their other name for it)",
         [](const std::string&, const std::string& name, uid_t, uid_t other) {
             testing::WriteBytes(name, "theirs");
             EXPECT_EQ(::chmod(name.c_str(), 0666), 0);
             GiveTo(name, other);
             return name + ".kept"; // the same file under a name of theirs
         }},
        {"a segment of an earlier set with another name (a hard link)",
         [](const std::string&, const std::string& name, uid_t us, uid_t) {
             testing::WriteBytes(name, "an earlier segment");
             GiveTo(name, us);
             return name + ".kept";
         }},
    };
    for (const bool asRoot : {true, false}) {
        if (!asRoot && ::geteuid() != 0)
            continue; // the second user's half needs root to become them
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (asRoot ? ", as root" : ", as a second user"));
            std::filesystem::remove_all(Folder());
            std::filesystem::create_directory(Folder());
            ASSERT_EQ(::chmod(Folder().c_str(), 0777), 0);
            std::filesystem::create_directory(Path("elsewhere"));
            const std::string base = Path("data");
            Write(base, Pattern(3000));
            ASSERT_EQ(::chmod(base.c_str(), 0600), 0);
            Write(Path("elsewhere/ours"), "not to be overwritten");
            // Not root, the tests run as their files' owner, and only the
            // first half's rules can be tried.
            const uid_t us = asRoot ? ::geteuid() : kNobody;
            GiveTo(base, us);
            GiveTo(Path("elsewhere/ours"), us);
            const std::string segment = SegmentFileName(base, 2);
            const std::string untouched = c.make(Folder(), segment, us, Other(asRoot));
            if (untouched.ends_with(".kept")) {
                ASSERT_EQ(::link(segment.c_str(), untouched.c_str()), 0);
            }
            const std::string before = Read(untouched);

            std::optional<AsUnprivilegedUser> user;
            if (!asRoot)
                user.emplace();
            RecordingFeedback feedback;
            EXPECT_TRUE(SplitFile(base, 1, feedback));
            user.reset();

            EXPECT_EQ(Read(untouched), before) << "written through the name";
            EXPECT_EQ(Read(segment), Pattern(2048).substr(1024));
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(segment)));
            EXPECT_EQ(OwnerOf(segment), us);
            EXPECT_EQ(ModeOf(segment), 0600u) << "more readable than the source";
        }
    }
}

// New segments and the list take the source's bits to read and write, within
// the umask; the main file keeps its own rule.
TEST_F(NewSegmentsTest, NewFilesAreNoMoreReadableThanTheSource) {
    struct Case {
        mode_t source;
        mode_t umask;
        mode_t segments;
    };
    const Case cases[] = {
        {0600, 022, 0600}, {0644, 022, 0644}, {0666, 027, 0640},
        {0640, 0, 0640},   {0755, 022, 0644}, // a segment is no program
        {0400, 022, 0400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("source " + std::to_string(c.source) + ", umask " + std::to_string(c.umask));
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directory(Folder());
        const std::string base = Path("data");
        Write(base, Pattern(3000));
        // An earlier set: its files are replaced by new ones.
        RecordingFeedback earlier;
        ASSERT_TRUE(SplitFile(base, 1, earlier, SplitOptions{.checksums = true}));
        ASSERT_EQ(::chmod(base.c_str(), c.source), 0);
        const Umask mask(c.umask);
        RecordingFeedback feedback;
        ASSERT_TRUE(SplitFile(base, 1, feedback, SplitOptions{.checksums = true}));
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(ModeOf(SegmentFileName(base, k)), c.segments) << "segment " << k;
        EXPECT_EQ(ModeOf(ChecksumListName(base)), c.segments) << "the checksum list";
    }
}

// In a sticky folder that others may write (/tmp), a file of another user
// who is not the folder's owner is never replaced, as the kernel would not
// let it be opened: refused with the file's own create failure, root too.
TEST_F(NewSegmentsTest, AnotherUsersFileInAStickyFolderIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's file needs root to make";
    struct Case {
        const char* what;
        const char* name; // of data's set
        bool checksums;
        int completeSegments; // -1: refused before anything
        uid_t owner;          // of the file at name
    };
    const Case cases[] = {
        {"at segment 2", "data.2.fss", false, 1, kNobody},
        {"at the main file's name", "data.fsm", false, -1, kNobody},
        {"at the checksum list's name", "data.sha256sums", true, -1, kNobody},
        {"a file of the folder's owner", "data.2.fss", false, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directory(Folder());
        ASSERT_EQ(::chmod(Folder().c_str(), 01777), 0);
        const std::string base = Path("data");
        Write(base, Pattern(3000));
        if (c.checksums) {
            // A list of this set, as the other user could copy one.
            RecordingFeedback earlier;
            ASSERT_TRUE(SplitFile(base, 1, earlier, SplitOptions{.checksums = true}));
        }
        const std::string theirs = Path(c.name);
        if (!c.checksums)
            Write(theirs, "theirs");
        ASSERT_EQ(::lchown(theirs.c_str(), c.owner, c.owner), 0);
        const std::string before = Read(theirs);
        const auto folderBefore = testing::Snapshot(Folder());

        RecordingFeedback feedback;
        if (c.completeSegments == 3) {
            EXPECT_TRUE(SplitFile(base, 1, feedback));
            EXPECT_EQ(Read(theirs), Pattern(2048).substr(1024));
            continue;
        }
        ExpectFailure<EFCreateError>(
            [&] { SplitFile(base, 1, feedback, SplitOptions{.checksums = c.checksums}); },
            "Cannot create file \"" + theirs + "\". Permission denied");
        EXPECT_EQ(Read(theirs), before);
        EXPECT_EQ(OwnerOf(theirs), c.owner);
        if (c.completeSegments < 0) {
            EXPECT_EQ(testing::Snapshot(Folder()), folderBefore) << "something was changed";
        } else {
            EXPECT_EQ(Read(SegmentFileName(base, 1)), Pattern(1024));
            EXPECT_FALSE(testing::Exists(MainFileName(base)));
            EXPECT_FALSE(testing::Exists(SegmentFileName(base, 3)));
        }
    }
}

} // namespace
} // namespace partwright
