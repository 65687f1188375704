/*
 * Runs InspectSet over small sets laid out in a temporary folder and compares what it reports with
 * the expected lines. RecordingReport turns the calls it receives into strings in the order they
 * come, so an expected vector fixes the order of the calls as well as their content. MakeSet
 * writes the segments and then a main file whose count need not match them, and Inspect does one
 * look and hands back the lines. Cases that also need the returned contents, a failure, the stop
 * flag or the typed damage of a checksum list call InspectSet themselves.
 */
#include "Fixtures.h"

#include <partwright/ChecksumListName.h>
#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/SetInspection.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

namespace partwright {
namespace {

using testing::AsUnprivilegedUser;
using testing::ExpectFailure;
using testing::HeldLock;
using testing::OwnedByUnprivilegedUser;
using testing::TempFolderTest;

// Every call, as one line: "3 present 12", "3 present 0, empty", "3 present
// 5, segment 1 12" (a size that no split writes), "4 in use", "5 unreadable
// Is a directory", "6-9 missing".
class RecordingReport : public SetReport {
public:
    void MainFile(const MainFileContents& contents) override {
        lines.push_back("main " + contents.recreatedPath + " " +
                        std::to_string(contents.segmentCount));
    }
    void Segment(const SegmentFound& segment) override {
        std::string line = std::to_string(segment.number);
        switch (segment.state) {
        case SegmentState::Present:
            line += " present " + std::to_string(segment.size);
            // Any other size state adds nothing, so a bare "3 present 3" means either that the
            // size matches segment 1's or that there was no segment 1 to hold it to.
            if (segment.sizeState == SizeState::Empty)
                line += ", empty";
            else if (segment.sizeState == SizeState::UnlikeSegment1)
                line += ", segment 1 " + std::to_string(segment.firstSize);
            break;
        case SegmentState::InUse:
            line += " in use";
            break;
        case SegmentState::Unreadable:
            line += " unreadable " + segment.cause.Text();
            break;
        }
        lines.push_back(line);
        // Only segments add a path; the main line and the missing runs do not, so an index into
        // lines does not fit paths.
        paths.push_back(segment.path);
    }
    void Missing(std::int32_t first, std::int32_t last) override {
        lines.push_back(std::to_string(first) + "-" + std::to_string(last) + " missing");
    }

    std::vector<std::string> lines;
    std::vector<std::string> paths;
};

class SetInspectionTest : public TempFolderTest {
protected:
    // A main file for data counting count segments, and the segments given.
    std::string MakeSet(std::int32_t count, const std::vector<std::pair<int, std::string>>& have) {
        // The count and the files are independent: a number left out becomes a gap, and the count
        // may be zero, negative or 2147483647 without a file for each number.
        for (const auto& [number, bytes] : have)
            Write(SegmentFileName(Path("data"), number), bytes);
        Write(MainFileName(Path("data")), MainFileText("data", count));
        return MainFileName(Path("data"));
    }

    std::vector<std::string> Inspect(const std::string& mainFile) {
        RecordingReport report;
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot stand in a
        // function that returns one. After a failure the lines are still compared.
        EXPECT_TRUE(InspectSet(mainFile, report).has_value());
        return report.lines;
    }
};

TEST_F(SetInspectionTest, ReportsEachSegmentAsAJoinWouldFindIt) {
    const std::string mainFile = MakeSet(7, {{1, "abc"}, {2, "x"}, {3, ""}, {6, "in use"}});
    ASSERT_EQ(::mkdir(SegmentFileName(Path("data"), 4).c_str(), 0777), 0);
    // Opening a FIFO to read normally waits for a writer, and none comes here, so a look that
    // simply opened each name would hang at segment 7.
    ASSERT_EQ(::mkfifo(SegmentFileName(Path("data"), 7).c_str(), 0666), 0);
    // A shared lock is enough to make segment 6 count as in use. It has to stay held until
    // InspectSet returns, so it is declared in the same scope as that call.
    HeldLock reader(SegmentFileName(Path("data"), 6), LOCK_SH);
    RecordingReport report;
    const auto contents = InspectSet(mainFile, report);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->segmentCount, 7);
    EXPECT_EQ(report.lines,
              (std::vector<std::string>{"main " + Path("data") + " 7", "1 present 3",
                                        "2 present 1, segment 1 3", "3 present 0, empty",
                                        "4 unreadable Is a directory", "5-5 missing", "6 in use",
                                        "7 unreadable Not a regular file"}));
    EXPECT_EQ(report.paths.front(), SegmentFileName(Path("data"), 1));
}

// Every segment is judged, not only the first that is wrong; without
// segment 1 only an empty segment can be told.
TEST_F(SetInspectionTest, EachSegmentsSizeIsHeldToSegment1s) {
    // Segment 4 follows the short segment 3 and still passes, because the measure stays segment
    // 1's 4 bytes and not the size just before it. Both directions are told: 2 is too small, 5 too
    // large.
    EXPECT_EQ(Inspect(MakeSet(5, {{1, "abcd"}, {2, "abcd"}, {3, "ab"}, {4, "abcd"}, {5, "abcde"}})),
              (std::vector<std::string>{"main " + Path("data") + " 5", "1 present 4", "2 present 4",
                                        "3 present 2, segment 1 4", "4 present 4",
                                        "5 present 5, segment 1 4"}));
    // The first set's data.1.fss must go, or the second set would have a segment 1 to compare
    // with.
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directory(Folder());
    EXPECT_EQ(Inspect(MakeSet(3, {{2, ""}, {3, "abc"}})),
              (std::vector<std::string>{"main " + Path("data") + " 3", "1-1 missing",
                                        "2 present 0, empty", "3 present 3"}));
}

TEST_F(SetInspectionTest, NoSegmentsAndACorruptedMainFileReportNone) {
    EXPECT_EQ(Inspect(MakeSet(0, {})), std::vector<std::string>{"main " + Path("data") + " 0"});
    // A negative count is reported as it was read, and data.1.fss gets no line although it exists.
    EXPECT_EQ(Inspect(MakeSet(-3, {{1, "ignored"}})),
              std::vector<std::string>{"main " + Path("data") + " -3"});
    Write(Path("bad.fsm"), "not a main file\r\n");
    RecordingReport report;
    // A main file that opens but cannot be understood gives an empty result and no call at all,
    // whereas one that cannot be opened throws, as the next check shows.
    EXPECT_FALSE(InspectSet(Path("bad.fsm"), report).has_value());
    EXPECT_TRUE(report.lines.empty());
    ExpectFailure<EFOpenError>([&] { InspectSet(Path("none.fsm"), report); },
                               "Cannot open file \"" + Path("none.fsm") +
                                   "\". No such file or directory");
}

// A large set in a folder that can be listed: the gaps come whole, and only
// the exact names count ("05" is not segment 5).
TEST_F(SetInspectionTest, ALargeSetIsFoundFromOneListing) {
    // The largest 32-bit count, with three files behind it. Looking up each number would take over
    // two billion steps, and a counter stepped past the last number would overflow. The tail must
    // come as one run, 20001-2147483647.
    const std::string mainFile = MakeSet(2147483647, {{1, "a"}, {5, "bb"}, {20000, "c"}});
    Write(Path("data.05.fss"), "not segment 5");
    Write(Path("data.$6.fss"), "nor segment 6");
    EXPECT_EQ(Inspect(mainFile), (std::vector<std::string>{
                                     "main " + Path("data") + " 2147483647", "1 present 1",
                                     "2-4 missing", "5 present 2, segment 1 1", "6-19999 missing",
                                     "20000 present 1", "20001-2147483647 missing"}));
}

// A folder that a join can use: search permission only. Each name is looked
// up, as the join opens it.
TEST_F(SetInspectionTest, AFolderThatCannotBeListedIsLookedUpByName) {
    // Large enough that a listing would be tried.
    const std::string mainFile = MakeSet(10001, {{1, "a"}, {3, "ccc"}, {4, "secret"}});
    ASSERT_EQ(::chmod(SegmentFileName(Path("data"), 4).c_str(), 0), 0);
    // The names are read while the folder can still be listed; the chmod below ends that for its
    // owner.
    for (const auto& name : Names())
        OwnedByUnprivilegedUser(Path(name));
    OwnedByUnprivilegedUser(Folder());
    ASSERT_EQ(::chmod(Folder().c_str(), 0311), 0);
    std::vector<std::string> lines;
    {
        // Root passes permission checks whatever the mode bits say, so the look has to run as the
        // other user for the modes 0 and 0311 to have an effect.
        AsUnprivilegedUser user;
        lines = Inspect(mainFile);
    }
    ASSERT_EQ(::chmod(Folder().c_str(), 0755), 0);
    // One main line, four for segments 1 to 4, and one for each number from 5 to 10001: 1 + 4 +
    // 9997 = 10002. Without a listing, neighbouring gaps are not joined into one run.
    ASSERT_EQ(lines.size(), 1u + 4 + (10001 - 4));
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
              (std::vector<std::string>{"main " + Path("data") + " 10001", "1 present 1",
                                        "2-2 missing", "3 present 3, segment 1 1",
                                        "4 unreadable Permission denied", "5-5 missing"}));
    EXPECT_EQ(lines.back(), "10001-10001 missing");
}

TEST_F(SetInspectionTest, AStopEndsIt) {
    const std::string mainFile = MakeSet(3, {{1, "a"}});
    // Set before the call, so the outcome depends on no second thread and no timing.
    const std::atomic<bool> stop{true};
    RecordingReport report;
    ExpectFailure<Stopped>([&] { InspectSet(mainFile, report, &stop); }, "Stopped");
}

// What is wrong with a set's list reaches the report as a kind and where,
// for a caller to tell apart without reading a text; the text made from it
// is the one a join refuses with.
TEST_F(SetInspectionTest, AListsDamageComesTyped) {
    struct ListReport : RecordingReport {
        void ChecksumList(const std::string& listPath,
                          const std::optional<ChecksumListDamage>& damage) override {
            calls.emplace_back(listPath, damage);
        }
        // An empty optional stands for a list without damage.
        std::vector<std::pair<std::string, std::optional<ChecksumListDamage>>> calls;
    };
    using Kind = ChecksumListDamage::Kind;
    // As long as a SHA-256 digest in hex, but not computed from the segments: the cases turn on
    // the list's form, and the last one finds no damage although this digest is made up.
    const std::string digest(64, '0');
    const std::string list = ChecksumListName(Path("data"));
    const struct {
        const char* what;
        std::string text; // the list's; empty for a folder of its name
        Kind kind;
        std::string problem;
    } cases[] = {
        {"a segment twice", digest + "  data.1.fss\n" + digest + "  data.1.fss\n",
         Kind::SegmentTwice, "line 2 names segment 1 a second time"},
        {"cut short", digest + "  data.1.fss\n", Kind::EndsEarly,
         "it lists 1 segment, the main file 2"},
        {"a folder", "", Kind::Unreadable, "it cannot be read (Is a directory)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string mainFile = MakeSet(2, {{1, "a"}, {2, "b"}});
        if (c.text.empty()) {
            ASSERT_EQ(::mkdir(list.c_str(), 0755), 0);
        } else {
            Write(list, c.text);
        }
        ListReport report;
        // A damaged list does not make the look fail: the contents still come back, and the damage
        // arrives only through the report.
        ASSERT_TRUE(InspectSet(mainFile, report));
        ASSERT_EQ(report.calls.size(), 1u);
        EXPECT_EQ(report.calls[0].first, list);
        const auto& damage = report.calls[0].second;
        ASSERT_TRUE(damage);
        EXPECT_EQ(damage->kind, c.kind);
        EXPECT_EQ(damage->Text(list),
                  "Checksum list \"" + list + "\" is damaged: " + c.problem + ".");
        // The next round makes a file or a folder under the same name, and mkdir fails where a
        // file is left, so the name is freed each time by the call that fits its kind.
        ASSERT_EQ(c.text.empty() ? ::rmdir(list.c_str()) : ::unlink(list.c_str()), 0);
    }
    // A usable list: no damage, and the segments come compared with it.
    const std::string mainFile = MakeSet(1, {{1, "a"}});
    Write(list, digest + "  data.1.fss\n");
    ListReport report;
    ASSERT_TRUE(InspectSet(mainFile, report));
    ASSERT_EQ(report.calls.size(), 1u);
    EXPECT_FALSE(report.calls[0].second);
}

} // namespace
} // namespace partwright
