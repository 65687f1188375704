// A join holds its main file with a shared lock for its whole run, and a
// split locks the main file of its base path alone before it removes it: the
// two steps that keep a split from rewriting a set while a join copies it.
// The timing-free halves of the two-process tests.
#include "split/SetLock.h"

#include "EngineCalls.h"
#include "SetCheck.h"
#include "Support.h"

#include <partwright/MainFile.h>
#include <partwright/testing/FaultInjection.h>
#include <partwright/testing/HeldLock.h>
#include <partwright/testing/Unprivileged.h>

#include <gtest/gtest.h>

#include <sys/file.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace faults {
namespace {

using partwright::MainFileName;

TEST(SetLock, SplitRefusesWhileAJoinHoldsTheMainFile) {
    TempFolder dir;
    const std::string base = dir / "src.bin";
    const std::string source = RandomBytes(3000, 70);
    WriteBytes(base, source);
    RecordingFeedback first;
    ASSERT_TRUE(CallSplit(base, 1, first).result);
    // As a join in another process holds it.
    std::optional<HeldLock> joining(std::in_place, MainFileName(base), LOCK_SH);
    WriteBytes(base, RandomBytes(3000, 71));
    const auto before = Snapshot(dir.Path());

    RecordingFeedback feedback;
    const Ending ending = CallSplit(base, 2, feedback);
    joining.reset();
    EXPECT_EQ(ending.failure, "Cannot create file \"" + MainFileName(base) +
                                  "\". The file is in use by another process");
    EXPECT_FALSE(feedback.ShowedInformation());
    EXPECT_EQ(Snapshot(dir.Path()), before) << "the split changed the set";
    EXPECT_TRUE(SetHolds(base, source));
}

// The join opens the main file; a split locks it, removes it and starts
// rewriting the segments; only then does the join get its lock.
const char* g_mainFile = nullptr;

int RemoveThenLock(int fd, int operation) {
    if (g_mainFile && (operation & (LOCK_SH | LOCK_EX))) {
        unlink(g_mainFile);
        g_mainFile = nullptr;
    }
    return partwright::sys::RealSystem().flock(fd, operation);
}

TEST(SetLock, JoinRefusesAMainFileRemovedBeforeItsLock) {
    TempFolder dir;
    const std::string base = dir / "src.bin";
    WriteBytes(base, RandomBytes(3000, 72));
    RecordingFeedback split;
    ASSERT_TRUE(CallSplit(base, 1, split).result);
    const std::string before = "the file that had this name before";
    WriteBytes(base, before);
    const std::string mainFile = MainFileName(base);

    RecordingFeedback feedback;
    Ending ending;
    {
        partwright::testing::FaultInjection faults;
        g_mainFile = mainFile.c_str();
        faults.Calls().flock = RemoveThenLock;
        ending = CallJoin(mainFile, feedback);
        g_mainFile = nullptr;
    }

    EXPECT_EQ(ending.failure, "Cannot open file \"" + mainFile + "\". No such file or directory");
    EXPECT_FALSE(feedback.ShowedInformation());
    EXPECT_TRUE(FileHolds(base, before));
    EXPECT_EQ(ListFolder(dir.Path()).size(), 4u) << "the source and three segments, nothing else";
}

// The set's lock file as a kill leaves it, as another split holds it, and as
// another user may hold one of theirs: only a split of our own user that
// holds it stops a split, and that one before it writes anything.
TEST(SetLock, ASplitHeldByAnotherRefusesAndALeftLockStopsNothing) {
    struct Case {
        const char* what;
        bool held;     // another process holds a lock on it
        bool asNobody; // the split runs as user 65534; the lock file is root's
        bool refused;
    };
    const Case cases[] = {
        {"a lock file that a killed split left", false, false, false},
        {"a lock file that another split holds", true, false, true},
        {"another user's lock file, held by them", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asNobody && geteuid() != 0)
            continue; // the second user's half needs root to become them
        TempFolder dir;
        const std::string base = dir / "src.bin";
        const std::string source = RandomBytes(3000, 73);
        WriteBytes(base, source);
        const std::string lock = partwright::SetLockPlace::Of(partwright::Place(base)).path;
        WriteBytes(lock, "");
        ASSERT_EQ(chmod(lock.c_str(), 0600), 0);
        if (c.asNobody) {
            OwnedByUnprivilegedUser(dir.Path());
            OwnedByUnprivilegedUser(base);
        }
        std::optional<HeldLock> other;
        if (c.held)
            other.emplace(lock, LOCK_EX);
        const auto before = Snapshot(dir.Path());

        RecordingFeedback feedback;
        Ending ending;
        {
            std::optional<AsUnprivilegedUser> user;
            if (c.asNobody)
                user.emplace();
            ending = CallSplit(base, 1, feedback);
        }
        other.reset();
        if (c.refused) {
            EXPECT_EQ(ending.failure, "Cannot create file \"" + MainFileName(base) +
                                          "\". The file is in use by another process");
            EXPECT_EQ(Snapshot(dir.Path()), before) << "the split changed something";
            continue;
        }
        EXPECT_TRUE(ending.returned && ending.result) << ending;
        EXPECT_TRUE(SetHolds(base, source));
        // Ours goes when the split is done; another user's is not ours.
        EXPECT_EQ(Exists(lock), c.asNobody);
        unlink(lock.c_str());
    }
}

} // namespace
} // namespace faults
