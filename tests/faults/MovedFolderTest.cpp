// The set's folder moved away while an operation runs, and another folder
// put under its path: the operation goes on in the folder it opened first,
// every file of the set beside the others, none read from or written into
// the newcomer.
#include <partwright/Operations.h>
#include <partwright/SetInspection.h>
#include <partwright/SetNames.h>
#include <partwright/testing/Descriptor.h>
#include <partwright/testing/FaultInjection.h>
#include <partwright/testing/RecordingFeedback.h>
#include <partwright/testing/TempFolderTest.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace partwright {
namespace {

using testing::FaultInjection;
using testing::RecordingFeedback;
using testing::TempFolderTest;

// The injected calls are plain functions, so their state lives here.
std::string g_folder;   // the set's folder
std::string g_newcomer; // what the folder holds after the move; empty: nothing
bool g_moved = false;

// At the first look at a file of the set by its name in an open folder (the
// operation has opened the folder by then), the folder goes to ".old" and a
// new one takes its path.
void MoveAtFirstLook(int folder, const char* path) {
    if (g_moved || folder == AT_FDCWD || !std::string_view(path).starts_with("data.bin"))
        return;
    g_moved = true;
    std::filesystem::rename(g_folder, g_folder + ".old");
    std::filesystem::create_directory(g_folder);
    if (!g_newcomer.empty())
        testing::WriteBytes(g_folder + "/" + ChecksumListName("data.bin"), g_newcomer);
}

class MovedFolder : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        g_folder = Path("set");
        g_newcomer.clear();
        g_moved = false;
        std::filesystem::create_directory(g_folder);
    }

    // Moves the folder at the operation's first look at a file of the set.
    void MoveDuringTheOperation() {
        m_faults.Calls().open = [](int folder, const char* path, int flags, mode_t mode) {
            MoveAtFirstLook(folder, path);
            return sys::RealSystem().open(folder, path, flags, mode);
        };
        m_faults.Calls().statAt = [](int folder, const char* path, struct stat* status, int flags) {
            MoveAtFirstLook(folder, path);
            return sys::RealSystem().statAt(folder, path, status, flags);
        };
    }

    std::string Base() const { return g_folder + "/data.bin"; }

    FaultInjection m_faults;
};

TEST_F(MovedFolder, ASplitWritesTheWholeSetIntoTheFolderItFirstOpened) {
    const std::string bytes = Pattern(3000);
    Write(Base(), bytes);
    MoveDuringTheOperation();
    RecordingFeedback feedback;
    ASSERT_TRUE(SplitFile(Base(), 1, feedback, SplitOptions{.checksums = true}))
        << feedback.Message();
    ASSERT_TRUE(g_moved);
    EXPECT_EQ(testing::ListFolder(g_folder), std::vector<std::string>{});
    EXPECT_EQ(testing::ListFolder(g_folder + ".old"),
              (std::vector<std::string>{"data.bin", "data.bin.1.fss", "data.bin.2.fss",
                                        "data.bin.3.fss", "data.bin.fsm", "data.bin.sha256sums"}));
}

// Every segment's checksum in the list matches, as a check reports it.
class WholeSetReport : public SetReport {
public:
    void ChecksumList(const std::string&,
                      const std::optional<ChecksumListDamage>& damage) override {
        m_whole = m_whole && !damage;
    }
    void Segment(const SegmentFound& found) override {
        m_whole = m_whole && found.checksum == ChecksumState::Matches;
    }
    void Missing(std::int32_t, std::int32_t) override { m_whole = false; }
    bool Whole() const { return m_whole; }

private:
    bool m_whole = true;
};

TEST_F(MovedFolder, JoinsAndACheckReadTheListBesideTheSegmentsTheyRead) {
    const std::string bytes = Pattern(3000);
    Write(Base(), bytes);
    {
        RecordingFeedback splitting;
        ASSERT_TRUE(SplitFile(Base(), 1, splitting, SplitOptions{.checksums = true}));
    }
    ASSERT_TRUE(std::filesystem::remove(Base()));
    const std::string moved = g_folder + ".old";
    // A list of other bytes under the set's names waits in the newcomer.
    const std::string zeros(64, '0');
    for (const char* name : {"data.bin.1.fss", "data.bin.2.fss", "data.bin.3.fss", "data.bin.fsm"})
        g_newcomer += zeros + "  " + name + "\n";
    const struct {
        const char* what;
        std::function<bool()> run;
    } cases[] = {
        {"join",
         [&] {
             RecordingFeedback feedback;
             const bool joined = JoinFile(MainFileName(Base()), feedback);
             EXPECT_EQ(feedback.Message(), "Information: Complete!");
             return joined && Read(moved + "/data.bin") == bytes;
         }},
        {"join to a stream",
         [&] {
             const testing::Descriptor out(
                 ::open(Path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
             RecordingFeedback feedback;
             const bool joined = JoinToStream(MainFileName(Base()), out.Get(), feedback);
             EXPECT_EQ(feedback.Message(), "Information: Complete!");
             return joined && Read(Path("out")) == bytes;
         }},
        {"check",
         [&] {
             WholeSetReport report;
             return InspectSet(MainFileName(Base()), report).has_value() && report.Whole();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_moved = false;
        MoveDuringTheOperation();
        EXPECT_TRUE(c.run());
        EXPECT_TRUE(g_moved);
        m_faults.Calls() = sys::RealSystem();
        std::filesystem::remove_all(g_folder);
        std::filesystem::remove(moved + "/data.bin");
        std::filesystem::rename(moved, g_folder);
    }
}

} // namespace
} // namespace partwright
