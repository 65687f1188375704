// Hostile main files, read by the engine and joined by it and by
// partwright-cli: none may crash, hang, or reach outside the main file's
// folder. Each is laid in top/inner/, beside files of the names it points at
// in top/.
#include "EngineCalls.h"
#include "SetCheck.h"
#include "Support.h"
#include "Watchdog.h"

#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Operations.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace faults {
namespace {

using partwright::SegmentFileName;

// The three lines that MainText puts before its two arguments, so the name is line four and the
// count line five. The lines end in CR LF; the case with LF CR ends spells its whole text out
// instead.
const std::string kHead = "File Splitter\r\nVersion 1.00\r\n*Warning* Don't modify!\r\n";

// Joins std::string values, so a name line built with an explicit length keeps its NUL bytes. Both
// added lines get their line end, which leaves the fifth line complete and lets a case append more
// text after it.
std::string MainText(const std::string& nameLine, const std::string& countLine) {
    return kHead + nameLine + "\r\n" + countLine + "\r\n";
}

// Reserves the whole text first, since the cases ask for 100,000 lines: with "junk" that is
// 100,000 * (4 + 2) = 600,000 bytes, and growing step by step would copy it repeatedly.
std::string Lines(std::size_t count, const std::string& line) {
    std::string text;
    text.reserve(count * (line.size() + 2));
    for (std::size_t i = 0; i < count; ++i)
        text += line + "\r\n";
    return text;
}

// What the reader must make of a main file: the bare name left once folders, a drive prefix and
// outer control characters are gone, and the count as a signed 32-bit number. So $80000000 is
// expected as -2147483648 and $FFFFFFFF as -1, while the decimal 2147483648 counts as corrupted.
struct Expected {
    std::string name;
    std::int32_t count;
};

struct Case {
    std::string what;
    std::string text;
    std::optional<Expected> expected; // nullopt: corrupted
    int segmentsPresent = 0;          // segment files of that name laid beside it
    long long sparseTail = 0;         // zero bytes after the text, as a hole
};

std::vector<Case> Cases() {
    // Longer than the 255 bytes that common Linux file systems allow for one name. The reader
    // still accepts it, so the refusal has to come from the system during the join.
    const std::string longName(300, 'n');
    // Longer than PATH_MAX, 4096 bytes on Linux, so the whole path is refused and not just its
    // last part. As with the 300 bytes above, reading must succeed and only joining may fail.
    const std::string pathLongName(5000, 'p');
    return {
        {"a first line of 10 MiB", std::string(10 << 20, 'A') + "\r\n" + MainText("x", "1"),
         std::nullopt},
        {"a name line of 1 MiB", MainText(std::string(1 << 20, 'n'), "1"), std::nullopt},
        {"100,000 lines after a good head", MainText("victim", "1") + Lines(100000, "junk"),
         Expected{"victim", 1}},
        {"100,000 empty lines", Lines(100000, ""), std::nullopt},
        {"a NUL at the very start", std::string("\0", 1) + MainText("victim", "1"), std::nullopt},
        {"a NUL in the signature", "File\0Splitter" + MainText("victim", "1").substr(13),
         std::nullopt},
        {"a NUL in the name line", MainText(std::string("vic\0tim", 7), "1"), std::nullopt},
        {"a NUL after the fifth line", MainText("victim", "1") + std::string("\0garbage", 8),
         Expected{"victim", 1}},
        {"control characters around and in the name", MainText("\x01\x1b\tvic\x7ftim\x1f\x02", "1"),
         Expected{"vic\x7ftim", 1}},
        {"escape sequences in the name", MainText("vic\x1b[2Jtim", "1"),
         Expected{"vic\x1b[2Jtim", 1}},
        {"a name up two folders", MainText("../../victim", "1"), Expected{"victim", 1}},
        {"a name up with backslashes", MainText("..\\..\\victim", "1"), Expected{"victim", 1}},
        {"a drive-relative name", MainText("C:victim", "1"), Expected{"victim", 1}},
        {"an absolute name", MainText("/tmp/victim", "1"), Expected{"victim", 1}},
        {"an absolute Windows name", MainText("C:\\Windows\\victim", "1"), Expected{"victim", 1}},
        {"the name ..", MainText("..", "1"), std::nullopt},
        {"the name . after a folder", MainText("sub/.", "1"), std::nullopt},
        {"a name that ends in a slash", MainText("victim/", "1"), std::nullopt},
        {"a name that is only a colon", MainText(":", "1"), std::nullopt},
        {"a name of 300 bytes", MainText(longName, "1"), Expected{longName, 1}},
        {"a name longer than a path may be", MainText(pathLongName, "1"),
         Expected{pathLongName, 1}},
        {"a byte-order mark", "\xef\xbb\xbf" + MainText("victim", "1"), std::nullopt},
        {"LF CR line ends", "File Splitter\n\rVersion 1.00\n\rx\n\rvictim\n\r1\n\r", std::nullopt},
        {"four lines", kHead + "victim\r\n", std::nullopt},
        {"count 2147483647 with one segment", MainText("victim", "2147483647"),
         Expected{"victim", 2147483647}, 1},
        {"count $7FFFFFFF", MainText("victim", "$7FFFFFFF"), Expected{"victim", 2147483647}},
        {"count -2147483648", MainText("victim", "-2147483648"),
         Expected{"victim", -2147483647 - 1}},
        {"count $80000000", MainText("victim", "$80000000"), Expected{"victim", -2147483647 - 1}},
        {"count $FFFFFFFF", MainText("victim", "$FFFFFFFF"), Expected{"victim", -1}},
        {"count 2147483648", MainText("victim", "2147483648"), std::nullopt},
        {"count -2147483649", MainText("victim", "-2147483649"), std::nullopt},
        {"count $100000000", MainText("victim", "$100000000"), std::nullopt},
        {"count of 10,000 digits", MainText("victim", std::string(10000, '9')), std::nullopt},
        {"a good head before a 3 GiB hole", MainText("victim", "1"), Expected{"victim", 1}, 0,
         3ll << 30},
        {"a 3 GiB hole and nothing else", "", std::nullopt, 0, 3ll << 30},
    };
}

// A fatal assertion leaves only the function it stands in, so after a failed truncate the test is
// marked as failed but the Sandbox constructor carries on.
void Lay(const std::string& path, const Case& c) {
    WriteBytes(path, c.text);
    if (c.sparseTail > 0) {
        // The new size counts from the end of the text, so truncate only ever extends the file
        // here: the text stays as written and the tail reads as zeros without being written out.
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.text.size() + c.sparseTail)), 0);
    }
}

// top/ holds files of the names that hostile main files point at; only
// top/inner/, the main file's folder, may change.
struct Sandbox {
    // The declaration order matters: inner is initialised from top, and mainFile from inner.
    // Moving one above the member it uses would read a string or folder that is not constructed
    // yet.
    TempFolder top;
    std::string inner = top / "inner";
    std::string mainFile = inner + "/hostile.fsm";

    explicit Sandbox(const Case& c) {
        EXPECT_EQ(mkdir(inner.c_str(), 0755), 0);
        // Each file holds its own name as text, so that Outside() shows an overwrite with other
        // bytes as well as a removal.
        for (const char* name : {"victim", "victim.1.fss", "passwd"})
            WriteBytes(top / name, std::string("outside: ") + name);
        Lay(mainFile, c);
        // Testing c.expected first keeps the loop from reading a name that a corrupted case does
        // not have. With a count of 2147483647 and one segment present, the join finds segment 1
        // and lacks segment 2.
        for (int k = 1; c.expected && k <= c.segmentsPresent; ++k)
            WriteBytes(SegmentFileName(inner + "/" + c.expected->name, k), "segment");
    }
    // The files beside inner/ (whose 3 GiB main files are not read here).
    TreeSnapshot Outside() const {
        TreeSnapshot snapshot;
        // The entry for inner/ is recorded with an empty text, so its presence is compared but not
        // its contents.
        for (const auto& name : ListFolder(top.Path()))
            snapshot[name] = name == "inner" ? "" : ReadBytes(top / name).value_or("<gone>");
        return snapshot;
    }
    // What the join left in inner/ besides what was laid there.
    std::vector<std::string> Added(const std::vector<std::string>& before) const {
        // Compares names only: a file that was laid before and then changed or removed does not
        // show up here.
        std::vector<std::string> added;
        for (const auto& name : ListFolder(inner))
            if (std::find(before.begin(), before.end(), name) == before.end())
                added.push_back(name);
        return added;
    }
};

TEST(HostileMainFile, ReadAndJoinedByTheEngine) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.what);
        Sandbox box(c);
        const auto outside = box.Outside();
        // Taken after the sandbox is complete, so the main file and any laid segment do not count
        // as added by the join.
        const auto laid = ListFolder(box.inner);
        // Built inside the loop, so it covers one case at a time and leaves out the time spent
        // laying the files.
        Watchdog watchdog(60);

        const auto contents = partwright::ReadMainFile(box.mainFile);
        // Has to be fatal: the block below dereferences c.expected whenever contents has a value,
        // which is sound only if both agree.
        ASSERT_EQ(contents.has_value(), c.expected.has_value());
        if (contents) {
            // The path must lie in inner/ whatever folder the name line gave: "../../victim" and
            // "/tmp/victim" both come out as inner/victim.
            EXPECT_EQ(contents->recreatedPath, box.inner + "/" + c.expected->name);
            EXPECT_EQ(contents->segmentCount, c.expected->count);
        }

        RecordingFeedback feedback;
        const Ending ending = CallJoin(box.mainFile, feedback);
        EXPECT_EQ(box.Outside(), outside) << "a file outside the main file's folder changed";
        const auto added = box.Added(laid);
        if (!c.expected) {
            EXPECT_TRUE(ending.returned && !ending.result) << ending;
            EXPECT_TRUE(
                feedback.ShowedOnly(partwright::MessageKind::Error, partwright::texts::kCorrupted));
        } else if (c.expected->count <= 0) {
            // No segments to copy: an empty file of that name, inside.
            EXPECT_TRUE(ending.returned && ending.result) << ending;
            EXPECT_TRUE(FileHolds(box.inner + "/" + c.expected->name, ""));
            EXPECT_EQ(added.size(), 1u);
            // Skips the check at the end of the loop that nothing was added, because here the one
            // new file is the right result.
            continue;
        } else {
            // A segment it cannot find, or a name the system refuses.
            EXPECT_FALSE(ending.returned && ending.result) << ending;
            EXPECT_FALSE(feedback.ShowedInformation());
        }
        // The message is built only when the expectation fails, and then added has at least one
        // entry, so front() is never called on an empty vector.
        EXPECT_TRUE(added.empty()) << "left behind: " << added.front();
    }
}

TEST(HostileMainFile, CheckedAndJoinedByTheCli) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.what);
        Sandbox box(c);
        const auto outside = box.Outside();
        // Both commands run on the same sandbox, check before join, and the files outside are
        // compared once after both.
        for (const char* command : {"check", "join"}) {
            SCOPED_TRACE(command);
            const Outcome outcome = RunCli({command, box.mainFile});
            EXPECT_EQ(outcome.signal, 0) << outcome;
            EXPECT_TRUE(outcome.exitCode >= 0 && outcome.exitCode <= 2) << outcome;
            if (!c.expected) {
                // Under it, for a file that is no main file at all, what one begins with.
                const std::string corrupted =
                    std::string("partwright-cli: ") + partwright::texts::kCorrupted + "\n";
                // Either text is accepted because a case does not record which part is broken: the
                // one with the name ".." has a good first line, the one with a byte-order mark has
                // not.
                const std::string notAMainFile =
                    "partwright-cli: '" + box.mainFile +
                    "' is not a main file: it does not begin with the line \"File Splitter\"\n";
                EXPECT_TRUE(outcome.err == corrupted || outcome.err == corrupted + notAMainFile)
                    << outcome;
            }
            // The limit is 65,536 bytes for both streams together. Echoing the 10 MiB line, or
            // naming the missing segments of a count of 2147483647 one by one, would exceed it.
            EXPECT_LT(outcome.out.size() + outcome.err.size(), 64u * 1024)
                << "a hostile main file made a flood of output";
        }
        EXPECT_EQ(box.Outside(), outside) << "a file outside the main file's folder changed";
    }
}

} // namespace
} // namespace faults
