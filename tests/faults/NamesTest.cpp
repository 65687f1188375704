// File names that are awkward to carry: blanks at either end, leading
// dashes, line breaks, quotes, UTF-8 and bytes that are not UTF-8, names at
// the platform's name limit and paths at its path limit; through the calls
// that the window makes and through partwright-cli.
#include "EngineCalls.h"
#include "SetCheck.h"
#include "Support.h"

#include <partwright/MainFile.h>
#include <partwright/Operations.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

namespace faults {
namespace {

using partwright::MainFileName;
using partwright::SegmentFileName;

// Both routes compare against this text in full: the window's calls as the one error shown,
// partwright-cli between its "partwright-cli: " prefix and a newline. A change of wording, or of
// the two blanks after "again.", fails both.
constexpr const char* kCannotBeJoined =
    "This file name can't be split: a name with a colon, a backslash or a line break in it, or "
    "with a blank at either end, can't be joined again.  Rename the file and try again.";

// The underscore keeps this apart from Outcome, which holds what a run of partwright-cli gave.
// Only Works goes on to a join; the other two end once the split has been checked.
enum class Outcome_ { Works, Refused, TooLong };

// Runs of one byte, as in the long names and paths here, shown by count.
std::string Shorten(const std::string& text) {
    std::string shown;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t run = 1;
        while (i + run < text.size() && text[i + run] == text[i])
            ++run;
        // Runs of up to eight bytes stay as they are, so ordinary text remains readable: 249 times
        // "n" followed by ".1.fss" becomes "<249 x n>.1.fss", with the double "s" untouched.
        if (run > 8)
            shown += "<" + std::to_string(run) + " x " + text[i] + ">";
        else
            shown.append(run, text[i]);
        i += run;
    }
    return shown;
}

// A success passes through as it is; a failure is built anew, because the message of an existing
// result can't be replaced.
testing::AssertionResult Shorten(const testing::AssertionResult& result) {
    if (result)
        return result;
    return testing::AssertionFailure() << Shorten(result.message());
}

std::string Shorten(const Ending& ending) {
    std::ostringstream text;
    text << ending;
    return Shorten(text.str());
}

std::string Shorten(const Outcome& outcome) {
    std::ostringstream text;
    text << outcome;
    return Shorten(text.str());
}

// At 1 KB a segment, 2500 bytes make 1024 + 1024 + 452, and 10000 bytes make nine full segments
// and a tenth of 784.
struct NameCase {
    std::string what;
    std::string name;
    Outcome_ outcome;
    std::size_t size = 2500; // at 1 KB: three segments
    int failingSegment = 0;  // for TooLong: the first segment whose name is too long
};

std::vector<NameCase> NameCases() {
    // With a NAME_MAX of 255 this is 249 bytes: ".1.fss" brings it to 255, while ".10.fss" is one
    // byte longer and makes 256. So the same name works with three segments and fails with ten.
    const std::string longest(NAME_MAX - 6, 'n'); // room for ".1.fss"
    return {
        {"a blank in front", " report.doc", Outcome_::Refused},
        {"a blank at the end", "report.doc ", Outcome_::Refused},
        {"a tab at the end", "report.doc\t", Outcome_::Refused},
        {"blanks inside", "my  report . doc", Outcome_::Works},
        {"a leading dash", "-report.doc", Outcome_::Works},
        {"two dashes", "--", Outcome_::Works},
        {"one dash", "-", Outcome_::Works},
        {"a line break", "report\n.doc", Outcome_::Refused},
        {"a carriage return", "report\r.doc", Outcome_::Refused},
        {"a colon", "report:doc", Outcome_::Refused},
        {"a backslash", "report\\doc", Outcome_::Refused},
        {"quotes", "it's \"the\" report", Outcome_::Works},
        {"shell characters", "$(rm -rf x) `y` *; | &", Outcome_::Works},
        {"UTF-8", "r\xc3\xa9sum\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\x84.txt",
         Outcome_::Works},
        {"bytes that are not UTF-8", "bad\xff\xfe\x80\xc3.bin", Outcome_::Works},
        {"control characters inside", "a\x01\x1b[31mb\x7f", Outcome_::Works},
        {"the longest name whose segments fit", longest, Outcome_::Works},
        {"a name whose tenth segment no longer fits", longest, Outcome_::TooLong, 10000, 10},
        {"the longest name there is", std::string(NAME_MAX, 'n'), Outcome_::TooLong, 2500, 1},
    };
}

// A folder under top whose absolute path has exactly length bytes.
std::string FolderOfLength(const TempFolder& top, std::size_t length) {
    // The length asked for must be that of top's own path or at least two bytes more, since every
    // further folder takes a slash and a name.
    std::string path = top.Path();
    while (path.size() < length) {
        // At most 200 bytes a name, to stay below NAME_MAX, and one byte set aside for the slash.
        // With 202 bytes to go, a part of 200 would leave a single byte, so it shrinks to 199 and
        // the last round adds "/d".
        std::size_t part = std::min<std::size_t>(200, length - path.size() - 1);
        // Never leave less than two bytes for the last name ("/" and one).
        if (length - path.size() - 1 - part == 1)
            --part;
        path += "/" + std::string(part, 'd');
        // EXPECT rather than ASSERT, which can't be used in a function that returns a value. The
        // caller therefore checks the length again before it goes on.
        EXPECT_EQ(mkdir(path.c_str(), 0755), 0) << path.size();
    }
    return path;
}

// Looks only at what the split left on disk, so both routes share it. It must run before the
// source is unlinked: where nothing may be created, the single entry counted is the source itself.
void ExpectSplitOutcome(const NameCase& c, const std::string& folder, const std::string& base,
                        const std::string& source) {
    switch (c.outcome) {
    case Outcome_::Works:
        EXPECT_TRUE(Shorten(SetHolds(base, source)));
        break;
    case Outcome_::Refused:
        EXPECT_EQ(ListFolder(folder).size(), 1u) << "the split created a file";
        break;
    case Outcome_::TooLong:
        // The count foretells it: refused before the first segment.
        EXPECT_EQ(ListFolder(folder).size(), 1u) << "the split created a file";
        EXPECT_TRUE(Shorten(FileHolds(base, source)));
        break;
    }
}

// The failure as the engine words it, on one line. partwright-cli spreads the same facts over two
// lines, so its expected text is put together separately.
std::string TooLongText(const NameCase& c, const std::string& base) {
    return "Cannot create file \"" + SegmentFileName(base, c.failingSegment) +
           "\". File name too long";
}

// SplitFile and JoinFile as "Go !" calls them, with the name as typed.
void ThroughTheWindowsCalls(const NameCase& c, const std::string& folder) {
    const std::string base = folder + "/" + c.name;
    const std::string source = RandomBytes(c.size, 60);
    WriteBytes(base, source);

    RecordingFeedback feedback;
    const Ending split = CallSplit(base, 1, feedback);
    // Each outcome arrives in its own way: a true result, a false result with one error shown
    // through the feedback, or a failure text.
    switch (c.outcome) {
    case Outcome_::Works:
        EXPECT_TRUE(split.returned && split.result) << Shorten(split);
        break;
    case Outcome_::Refused:
        EXPECT_TRUE(split.returned && !split.result) << Shorten(split);
        EXPECT_TRUE(feedback.ShowedOnly(partwright::MessageKind::Error, kCannotBeJoined));
        break;
    case Outcome_::TooLong:
        // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both names at full length.
        EXPECT_TRUE(split.failure == TooLongText(c, base)) << Shorten(split);
        break;
    }
    ExpectSplitOutcome(c, folder, base, source);
    if (c.outcome != Outcome_::Works)
        return;

    // Without the source gone, the comparison at the end could pass on the old file though the
    // join had written nothing.
    ASSERT_EQ(unlink(base.c_str()), 0);
    RecordingFeedback joinFeedback;
    const Ending join = CallJoin(MainFileName(base), joinFeedback);
    EXPECT_TRUE(join.returned && join.result) << Shorten(join);
    EXPECT_TRUE(joinFeedback.ShowedOnly(partwright::MessageKind::Information,
                                        partwright::texts::kComplete));
    EXPECT_TRUE(Shorten(FileHolds(base, source)));
}

// partwright-cli with the name as the shell passes it, after "--".
void ThroughTheCli(const NameCase& c, const std::string& folder, const std::string& argument) {
    // A bare name is resolved by the program against its working folder, set below to this one.
    // The test's own file access and the expected messages use the absolute path in either case.
    const std::string base = argument.starts_with('/') ? argument : folder + "/" + argument;
    const std::string source = RandomBytes(c.size, 61);
    WriteBytes(base, source);
    const auto options = RunOptions().InFolder(folder);

    // Without "--" before it, a name such as "-report.doc" would be open to being read as an
    // option.
    const Outcome split = RunCli({"split", "--size", "1", "--", argument}, options);
    switch (c.outcome) {
    case Outcome_::Works:
        EXPECT_TRUE(split.exitCode == 0 && split.out == "Done!!\n") << Shorten(split);
        break;
    case Outcome_::Refused:
        EXPECT_TRUE(split.exitCode == 1 &&
                    split.err == std::string("partwright-cli: ") + kCannotBeJoined + "\n")
            << Shorten(split);
        break;
    case Outcome_::TooLong:
        // A refused name ends with exit code 1, a segment that can't be created with 2, and the
        // message names the segment by its absolute path even when the argument was a bare name.
        EXPECT_TRUE(split.exitCode == 2 &&
                    split.err ==
                        "partwright-cli: Cannot create file \"" +
                            SegmentFileName(base, c.failingSegment) + "\".\npartwright-cli: '" +
                            SegmentFileName(base, c.failingSegment) + "': File name too long\n")
            << Shorten(split);
        break;
    }
    ExpectSplitOutcome(c, folder, base, source);
    if (c.outcome != Outcome_::Works)
        return;

    // The main file is named in the same form as the source was, relative or absolute, so check
    // and join meet the awkward name too.
    const Outcome check = RunCli({"check", "--", MainFileName(argument)}, options);
    EXPECT_EQ(check.exitCode, 0) << Shorten(check);
    ASSERT_EQ(unlink(base.c_str()), 0);
    const Outcome join = RunCli({"join", "--", MainFileName(argument)}, options);
    EXPECT_TRUE(join.exitCode == 0 && join.out == "Complete!\n") << Shorten(join);
    EXPECT_TRUE(Shorten(FileHolds(base, source)));
}

TEST(Names, ThroughTheWindowsCalls) {
    for (const auto& c : NameCases()) {
        SCOPED_TRACE(c.what);
        // A new folder for each case: the count of one entry relies on it, and two cases share the
        // same longest name.
        TempFolder dir;
        ThroughTheWindowsCalls(c, dir.Path());
    }
}

TEST(Names, ThroughTheCli) {
    for (const auto& c : NameCases()) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        ThroughTheCli(c, dir.Path(), c.name);
    }
}

// Paths at PATH_MAX: a path of PATH_MAX - 1 bytes is the longest the system
// takes, so the source's path plus ".1.fss" must stay within it.
TEST(Names, PathsAtThePathLimit) {
    // With a PATH_MAX of 4096 this is 4089: ".1.fss" reaches 4095, the longest accepted, and
    // ".10.fss" reaches 4096. One byte more in the source's path and the first segment fails
    // already.
    const std::size_t longest = PATH_MAX - 1 - 6;
    const std::vector<std::pair<NameCase, std::size_t>> cases = {
        {{"the longest path whose segments fit", "f", Outcome_::Works}, longest},
        {{"the same, with a long name", std::string(200, 'f'), Outcome_::Works}, longest},
        {{"a path whose tenth segment no longer fits", "f", Outcome_::TooLong, 10000, 10}, longest},
        {{"a path one byte too long for a segment", "f", Outcome_::TooLong, 2500, 1}, longest + 1},
    };
    for (const auto& [c, length] : cases) {
        for (const bool cli : {false, true}) {
            SCOPED_TRACE(c.what + (cli ? ", partwright-cli" : ", the window's calls"));
            TempFolder top;
            // The slash and the name are taken off first: for 4089 bytes, the folder gets 4087
            // with "f" and 3888 with the name of 200 bytes.
            const std::string folder = FolderOfLength(top, length - 1 - c.name.size());
            ASSERT_EQ(folder.size() + 1 + c.name.size(), length);
            // The CLI gets the absolute path here, as a bare "f" would keep the argument far from
            // the limit.
            if (cli)
                ThroughTheCli(c, folder, folder + "/" + c.name);
            else
                ThroughTheWindowsCalls(c, folder);
        }
    }
}

} // namespace
} // namespace faults
