// Sources, segments, main files and folders without permission, through
// partwright-cli run as an unprivileged user (root ignores permissions).
#include "EngineCalls.h"
#include "SetCheck.h"
#include "SmallFileSystem.h"
#include "Support.h"

#include <partwright/MainFile.h>
#include <partwright/Operations.h>
#include <partwright/testing/Unprivileged.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace faults {
namespace {

using partwright::MainFileName;
using partwright::SegmentFileName;
using partwright::testing::OwnedByUnprivilegedUser;

// The folder and everything in it belong to the user the program runs as.
void GiveToUser(const std::string& folder) {
    OwnedByUnprivilegedUser(folder);
    for (const auto& name : ListFolder(folder))
        OwnedByUnprivilegedUser(folder + "/" + name);
}

struct Layout {
    std::string folder; // owned by the user, inside a folder they may enter
    std::string base;   // folder/src.bin
    std::string oldSource;
    std::string source;
};

struct Case {
    const char* what;
    // Takes permissions away; the set of oldSource and the file source are
    // in place, both owned by the user.
    std::function<void(const Layout&)> restrict;
    bool join;    // join base.fsm, else split base at 1 KB
    int exitCode; // never 0: every case is refused
    std::function<std::string(const Layout&)> message;
    // What must hold afterwards; when empty, the folder must be unchanged.
    std::function<testing::AssertionResult(const Layout&)> check;
    // The test itself must see into what it takes rights from: as root, or
    // as a user who does not own it.
    bool needsAnotherUser = false;
};

void Chmod(const std::string& path, mode_t mode) {
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

TEST(NoAccess, CliAsAnUnprivilegedUser) {
    if (const auto why = UnprivilegedUnavailable(); !why.empty())
        GTEST_SKIP() << "no-access cases skipped: " << why;
    const auto cantOpen = [](std::string path) {
        return "Cannot open file \"" + path + "\". Permission denied.";
    };
    const auto cantCreate = [](std::string path) {
        return "Cannot create file \"" + path + "\". Permission denied.";
    };
    const Case cases[] = {
        {"split, unreadable source", [](const Layout& l) { Chmod(l.base, 0200); }, false, 1,
         [](const Layout&) { return std::string(partwright::texts::kCantRead); }, nullptr},
        {"split, source in a folder that cannot be searched",
         [](const Layout& l) { Chmod(l.folder, 0600); }, false, 1,
         [](const Layout&) { return std::string(partwright::texts::kCantRead); }, nullptr, true},
        // The earlier set's main file, which must go first, is what fails.
        {"split, folder without write access", [](const Layout& l) { Chmod(l.folder, 0555); },
         false, 2, [&](const Layout& l) { return cantCreate(MainFileName(l.base)); }, nullptr},
        {"split, read-only segment 1",
         [](const Layout& l) { Chmod(SegmentFileName(l.base, 1), 0444); }, false, 2,
         [&](const Layout& l) { return cantCreate(SegmentFileName(l.base, 1)); },
         [](const Layout& l) { return NoMainFileOrSetHolds(l.base, l.oldSource); }},
        // Refused before segment 1, as a main file written in place would be.
        {"split, read-only main file", [](const Layout& l) { Chmod(MainFileName(l.base), 0444); },
         false, 2, [&](const Layout& l) { return cantCreate(MainFileName(l.base)); }, nullptr},
        {"join, unreadable main file", [](const Layout& l) { Chmod(MainFileName(l.base), 0); },
         true, 2, [&](const Layout& l) { return cantOpen(MainFileName(l.base)); }, nullptr},
        {"join, unreadable segment 2",
         [](const Layout& l) { Chmod(SegmentFileName(l.base, 2), 0200); }, true, 2,
         [&](const Layout& l) { return cantOpen(SegmentFileName(l.base, 2)); }, nullptr},
        {"join, folder without write access", [](const Layout& l) { Chmod(l.folder, 0555); }, true,
         1, [](const Layout&) { return std::string(partwright::texts::kCantRecreate); }, nullptr},
        {"join, read-only file of the recreated name", [](const Layout& l) { Chmod(l.base, 0444); },
         true, 1, [](const Layout&) { return std::string(partwright::texts::kCantRecreate); },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (const auto why = AnotherUserUnavailable(); c.needsAnotherUser && !why.empty()) {
            std::cout << "case \"" << c.what << "\" skipped: " << why << "\n";
            continue;
        }
        TempFolder top;
        Chmod(top.Path(), 0755);
        Layout l{top / "work", top / "work/src.bin", RandomBytes(3000, 30), RandomBytes(2500, 31)};
        ASSERT_EQ(mkdir(l.folder.c_str(), 0755), 0);
        WriteBytes(l.base, l.oldSource);
        ASSERT_EQ(RunCli({"split", "--size", "1", l.base}).exitCode, 0);
        WriteBytes(l.base, l.source);
        GiveToUser(l.folder);
        c.restrict(l);
        const auto before = Snapshot(l.folder);

        const std::vector<std::string> arguments =
            c.join ? std::vector<std::string>{"join", MainFileName(l.base)}
                   : std::vector<std::string>{"split", "--size", "1", l.base};
        const Outcome outcome = RunCli(arguments, RunOptions().InFolder(top.Path()).AsNobody());
        Chmod(l.folder, 0755);

        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome;
        const std::string message = c.message(l);
        EXPECT_NE(outcome.err.find(message), std::string::npos) << "expected: " << message << "\n"
                                                                << outcome;
        EXPECT_EQ(outcome.out.find("Done!!"), std::string::npos);
        EXPECT_EQ(outcome.out.find("Complete!"), std::string::npos);
        if (c.check)
            EXPECT_TRUE(c.check(l));
        else
            EXPECT_EQ(Snapshot(l.folder), before) << "a file was changed or left behind";
    }
}

// check must not call a segment present that the join of the set could not read.
TEST(NoAccess, CheckCallsAnUnreadableSegmentMissing) {
    if (const auto why = UnprivilegedUnavailable(); !why.empty())
        GTEST_SKIP() << "no-access cases skipped: " << why;
    TempFolder top;
    Chmod(top.Path(), 0755);
    const std::string folder = top / "work";
    const std::string base = folder + "/src.bin";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    WriteBytes(base, RandomBytes(2500, 33));
    ASSERT_EQ(RunCli({"split", "--size", "1", base}).exitCode, 0);
    GiveToUser(folder);
    Chmod(SegmentFileName(base, 2), 0200);

    const Outcome check =
        RunCli({"check", MainFileName(base)}, RunOptions().InFolder(top.Path()).AsNobody());
    EXPECT_EQ(check.exitCode, 1) << check;
    EXPECT_NE(check.out.find("2  " + SegmentFileName(base, 2) + "  missing (permission denied)\n"),
              std::string::npos)
        << check;
    EXPECT_NE(check.out.find("1 of 3 segments missing."), std::string::npos) << check;
}

// A folder that a join can use needs only search permission: check looks
// each segment up by its name, as the join opens it.
TEST(NoAccess, CheckInAFolderThatCanOnlyBeSearched) {
    if (const auto why = UnprivilegedUnavailable(); !why.empty())
        GTEST_SKIP() << "no-access cases skipped: " << why;
    TempFolder top;
    Chmod(top.Path(), 0755);
    const std::string folder = top / "work";
    const std::string base = folder + "/src.bin";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    WriteBytes(base, RandomBytes(2500, 34));
    ASSERT_EQ(RunCli({"split", "--size", "1", base}).exitCode, 0);
    GiveToUser(folder);
    Chmod(folder, 0311);

    const auto asUser = RunOptions().InFolder(top.Path()).AsNobody();
    const Outcome check = RunCli({"check", MainFileName(base)}, asUser);
    EXPECT_EQ(check.exitCode, 0) << check;
    EXPECT_NE(check.out.find("3  " + SegmentFileName(base, 3) + "  452 bytes\n"), std::string::npos)
        << check;
    Chmod(folder, 0755);
}

// In a folder that others may write to: another user's link where a segment
// should be, and root's join over a file of a user who could not read a
// segment, as partwright-cli tells of them.
TEST(NoAccess, CliInAFolderThatOthersCanWriteTo) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to make files of another user";
    TempFolder top;
    Chmod(top.Path(), 0755);
    const std::string folder = top / "shared";
    const std::string base = folder + "/src.bin";
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    Chmod(folder, 0777);
    const std::string source = RandomBytes(2500, 35);
    WriteBytes(base, source);
    ASSERT_EQ(RunCli({"split", "--size", "1", base}).exitCode, 0);
    const std::string segment = SegmentFileName(base, 2);
    const std::string secret = top / "secret";
    WriteBytes(secret, "root's alone");
    Chmod(secret, 0600);
    ASSERT_EQ(rename(segment.c_str(), (top / "segment").c_str()), 0);
    ASSERT_EQ(symlink(secret.c_str(), segment.c_str()), 0);
    OwnedByUnprivilegedUser(segment);

    const Outcome check = RunCli({"check", MainFileName(base)});
    EXPECT_EQ(check.exitCode, 1) << check;
    EXPECT_NE(
        check.out.find("2  " + segment + "  missing (it is a symbolic link of another user)\n"),
        std::string::npos)
        << check;
    const Outcome join = RunCli({"join", MainFileName(base)});
    EXPECT_EQ(join.exitCode, 2) << join;
    EXPECT_NE(join.err.find("Cannot open file \"" + segment +
                            "\". It is a symbolic link of another user."),
              std::string::npos)
        << join;
    EXPECT_TRUE(FileHolds(base, source));

    // The segment back, for root alone; the file of the recreated name the user's.
    ASSERT_EQ(unlink(segment.c_str()), 0);
    ASSERT_EQ(rename((top / "segment").c_str(), segment.c_str()), 0);
    Chmod(segment, 0600);
    OwnedByUnprivilegedUser(base);
    Chmod(base, 0644);
    const Outcome kept = RunCli({"join", MainFileName(base)});
    EXPECT_EQ(kept.exitCode, 0) << kept;
    EXPECT_NE(kept.err.find("note: '" + base +
                            "' was not given to user 65534, the old file's owner, who could "
                            "not read every segment: it is yours, for you alone\n"),
              std::string::npos)
        << kept;
    struct stat status {};
    ASSERT_EQ(lstat(base.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_TRUE(FileHolds(base, source));
}

// Root cannot write there either.
TEST(NoAccess, ReadOnlyFileSystem) {
    SmallFileSystem fs("size=1m,mode=0755");
    if (!fs.Mounted())
        GTEST_SKIP() << fs.Why();
    const std::string base = fs / "src.bin";
    const std::string source = RandomBytes(3000, 32);
    WriteBytes(base, source);
    RecordingFeedback first;
    ASSERT_TRUE(CallSplit(base, 1, first).result);
    WriteBytes(base, RandomBytes(2000, 33));
    if (!fs.MakeReadOnly())
        GTEST_SKIP() << "this system refuses to mount a tmpfs read-only again";
    const auto before = Snapshot(fs.Path());

    RecordingFeedback split;
    const Ending splitEnding = CallSplit(base, 1, split);
    EXPECT_EQ(splitEnding.failure,
              "Cannot create file \"" + SegmentFileName(base, 1) + "\". Read-only file system");
    RecordingFeedback join;
    const Ending joinEnding = CallJoin(MainFileName(base), join);
    EXPECT_TRUE(joinEnding.returned && !joinEnding.result) << joinEnding;
    EXPECT_TRUE(join.ShowedOnly(partwright::MessageKind::Error, partwright::texts::kCantRecreate));
    EXPECT_EQ(Snapshot(fs.Path()), before);
    EXPECT_TRUE(SetHolds(base, source));
}

} // namespace
} // namespace faults
