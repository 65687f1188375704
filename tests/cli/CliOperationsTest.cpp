/*
 * Runs split, check and join through the command line on sets in temporary folders, and compares
 * the exit status, the output and the files left on disk with what is expected. A test either
 * splits random bytes and goes on with that set, or writes a main file by hand with MainFileText
 * and puts chosen segments beside it. Failures are rows of one table: a row's prepare step lays
 * out the folder, the folder's path is put into the arguments and messages, and the run must leave
 * the folder's listing as it was. The last tests cover names with a dash in front or blanks at the
 * ends.
 */
#include <partwright/testing/Files.h>
#include <partwright/testing/HeldLock.h>
#include <partwright/testing/Processes.h>
#include <partwright/testing/TempFolder.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace partwright::testing {
namespace {

// Builds the whole main file: three fixed lines, then the name, then the segment count, each ended
// by CR LF. Tests compare it with the file byte for byte, so the line ends count too. For
// "report.doc" and 3 that is 54 bytes of fixed lines, 12 for the name line and 3 for the count
// line, 69 in all.
std::string MainFileText(const std::string& name, int count) {
    return "File Splitter\r\nVersion 1.00\r\n*Warning* Don't modify!\r\n" + name + "\r\n" +
           std::to_string(count) + "\r\n";
}

// Takes one set through all three commands. At 1 KB a segment, 3000 bytes make segments of 1024,
// 1024 and 952 bytes, and these sizes come back in check's listing.
TEST(CliOperations, SplitCheckAndJoinRecreateTheFile) {
    const TempFolder folder;
    const std::string source = folder / "report.doc";
    const std::string bytes = RandomBytes(3000, 1);
    WriteBytes(source, bytes);

    const Outcome split = RunCli({"split", "--size", "1", source});
    EXPECT_EQ(split.exitCode, 0);
    EXPECT_EQ(split.out, "Done!!\n");
    EXPECT_EQ(split.err, ""); // not a terminal: no progress
    // The full listing also shows that the split keeps its source and leaves no working file
    // behind.
    EXPECT_EQ(ListFolder(folder.Path()),
              (std::vector<std::string>{"report.doc", "report.doc.1.fss", "report.doc.2.fss",
                                        "report.doc.3.fss", "report.doc.fsm"}));
    EXPECT_EQ(ReadFile(source + ".1.fss"), bytes.substr(0, 1024));
    EXPECT_EQ(ReadFile(source + ".3.fss"), bytes.substr(2048));
    EXPECT_EQ(ReadFile(source + ".fsm"), MainFileText("report.doc", 3));

    const Outcome check = RunCli({"check", source + ".fsm"});
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(check.out, "Recreated file: " + source + "\nSegments: 3\n" + "1  " + source +
                             ".1.fss  1024 bytes\n" + "2  " + source + ".2.fss  1024 bytes\n" +
                             "3  " + source + ".3.fss  952 bytes\n" +
                             "All segments are present.\n");
    EXPECT_EQ(check.err, "");

    // With the source gone, the bytes read at the end can only have come from the segments.
    fs::remove(source);
    const Outcome join = RunCli({"join", source + ".fsm"});
    EXPECT_EQ(join.exitCode, 0);
    EXPECT_EQ(join.out, "Complete!\n");
    EXPECT_EQ(join.err, "");
    EXPECT_EQ(ReadFile(source), bytes);
}

// A bare number counts in KB, as do the forms with K, KB and KiB. Each round splits into the same
// folder, over the set of the round before, so the main file has to be written anew each time.
TEST(CliOperations, SizeTakesUnitsAndTheLargestSize) {
    const TempFolder folder;
    const std::string source = folder / "data";
    WriteBytes(source, RandomBytes(40000, 2));
    // 16 KB: three segments; a size larger than the file gives one.
    for (const char* size : {"16", "16K", "16KB", "16KiB"}) {
        ASSERT_EQ(RunCli({"split", "-s", size, source}).exitCode, 0) << size;
        // 40000 bytes at 16384 a segment: two full segments and a third of 7232 bytes.
        EXPECT_EQ(ReadFile(source + ".fsm"), MainFileText("data", 3)) << size;
        EXPECT_EQ(ReadFile(source + ".1.fss").size(), 16384u) << size;
    }
    // 953G is 999292928 KB, just under the plain 1000000000 beside it, while 954G would be above
    // it. Either is far more than 32 bits can hold once turned into bytes, yet the 40000 bytes
    // must still come out as a single segment.
    for (const char* size : {"1000000000", "1M", "953G"}) {
        ASSERT_EQ(RunCli({"split", std::string("--size=") + size, source}).exitCode, 0) << size;
        // The count goes from 3 down to 1 here, so a main file left over from the first loop would
        // be noticed.
        EXPECT_EQ(ReadFile(source + ".fsm"), MainFileText("data", 1)) << size;
        EXPECT_EQ(ReadFile(source + ".1.fss"), ReadFile(source));
    }
}

// The main file claims 2147483647 segments, the largest 32-bit signed int, though only a few names
// exist. Numbers up to the highest one found get a line each, and the rest are told as one range,
// so the output stays short whatever the count says.
TEST(CliOperations, CheckListsWhatIsMissingWithoutListingEveryNumber) {
    const TempFolder folder;
    const std::string base = folder / "big.iso";
    WriteBytes(folder / "big.iso.fsm", MainFileText("big.iso", 2147483647));
    WriteBytes(base + ".1.fss", "abc");
    // A folder that bears a segment's name does not count as that segment: it is listed as
    // missing, with the reason, and goes into the missing total.
    fs::create_directory(base + ".2.fss");
    // An empty segment is damaged rather than missing. It is also the highest number found, so the
    // range of missing ones starts at 6.
    WriteBytes(base + ".5.fss", "");
    WriteBytes(base + ".05.fss", "not the name of segment 5");
    // Were this name taken for segment 6, the range below would begin at 7.
    WriteBytes(base + ".$6.fss", "nor of segment 6");

    const Outcome check = RunCli({"check", folder / "big.iso.fsm"});
    EXPECT_EQ(check.exitCode, 1);
    // The totals add up: the range holds 2147483647 - 6 + 1 = 2147483642 segments, and with 2, 3
    // and 4 that makes 2147483645 missing. One damaged and one present segment complete the
    // 2147483647.
    EXPECT_EQ(
        check.out,
        "Recreated file: " + base + "\nSegments: 2147483647\n" + "1  " + base +
            ".1.fss  3 bytes\n" + "2  " + base + ".2.fss  missing (not a regular file)\n" + "3  " +
            base + ".3.fss  missing\n" + "4  " + base + ".4.fss  missing\n" + "5  " + base +
            ".5.fss  damaged (0 bytes)\n" + "6 to 2147483647  missing (2147483642 segments)\n" +
            "1 of 2147483647 segments damaged.\n" + "2147483645 of 2147483647 segments missing.\n");
    EXPECT_EQ(check.err, "");
    EXPECT_FALSE(fs::exists(base)); // check writes nothing
}

// A count of 0 is a valid main file, not a corrupted one: nothing can be missing, so check
// succeeds.
TEST(CliOperations, CheckOfAMainFileWithNoSegments) {
    const TempFolder folder;
    WriteBytes(folder / "empty.fsm", MainFileText("empty", 0));
    const Outcome check = RunCli({"check", folder / "empty.fsm"});
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(check.out,
              "Recreated file: " + folder / "empty" + "\nSegments: 0\nAll segments are present.\n");
}

// A segment that another process holds cannot be joined now: it is not
// present, whatever its size.
TEST(CliOperations, CheckCountsOneByteAndFindsASegmentInUse) {
    const TempFolder folder;
    const std::string base = folder / "notes";
    WriteBytes(folder / "notes.fsm", MainFileText("notes", 3));
    WriteBytes(base + ".1.fss", "x");
    WriteBytes(base + ".2.fss", "y");
    WriteBytes(base + ".3.fss", "z");
    // A first run without the lock shows that the set is complete, so the different result further
    // down comes from the lock alone.
    const Outcome free = RunCli({"check", folder / "notes.fsm"});
    EXPECT_EQ(free.exitCode, 0);
    EXPECT_NE(free.out.find("1  " + base + ".1.fss  1 byte\n2  " + base + ".2.fss  1 byte\n"),
              std::string::npos)
        << free.out;

    // Even a shared lock is enough for the segment to count as in use. It has to stay in scope
    // until the second check has ended.
    const HeldLock reader(base + ".3.fss", LOCK_SH);
    const Outcome held = RunCli({"check", folder / "notes.fsm"});
    EXPECT_EQ(held.exitCode, 1);
    EXPECT_EQ(held.out, "Recreated file: " + base + "\nSegments: 3\n1  " + base +
                            ".1.fss  1 byte\n2  " + base + ".2.fss  1 byte\n3  " + base +
                            ".3.fss  in use by another process\n"
                            "1 of 3 segments in use by another process.\n");
    EXPECT_EQ(held.err, "");
}

// The join gives the recreated name a new file: other names of the old one
// keep its bytes, and check and join say so on standard error.
TEST(CliOperations, AHardLinkedRecreatedFileIsNoted) {
    const TempFolder folder;
    const std::string base = folder / "notes";
    WriteBytes(folder / "notes.fsm", MainFileText("notes", 1));
    WriteBytes(base + ".1.fss", "new");
    WriteBytes(base, "old");
    // The second name must exist before check and join run, since both notes tell of the link they
    // find at that time.
    ASSERT_EQ(::link(base.c_str(), (folder / "elsewhere").c_str()), 0);

    const Outcome check = RunCli({"check", folder / "notes.fsm"});
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(check.err, "partwright-cli: note: '" + base +
                             "' has 1 other name (a hard link), which keeps the old bytes: a join "
                             "gives this name a new file\n");
    // The note goes to standard error only, so standard output and the exit status are those of
    // any other successful join.
    const Outcome join = RunCli({"join", folder / "notes.fsm"});
    EXPECT_EQ(join.exitCode, 0);
    EXPECT_EQ(join.out, "Complete!\n");
    EXPECT_EQ(join.err, "partwright-cli: note: '" + base +
                            "' had 1 other name (a hard link), which keeps the old bytes: the "
                            "join gave this name a new file\n");
    // The two names now lead to different files. Had the join written into the old file in place,
    // "elsewhere" would read "new" as well.
    EXPECT_EQ(ReadFile(base), "new");
    EXPECT_EQ(ReadFile(folder / "elsewhere"), "old");
}

// One failing command with everything it must show. The table fills the fields by position, so
// their order matters here, and a row that leaves out the last field runs as the test's own user.
struct ErrorCase {
    const char* name;
    // Lays the files out in the folder; may give back a lock to hold.
    std::function<std::unique_ptr<HeldLock>(const TempFolder&)> prepare;
    std::vector<std::string> args; // "@" at the start of a word stands for the folder
    // In this table 2 goes with "Cannot open file" and "Cannot create file", and 1 with the other
    // messages.
    int status;
    std::string message;       // the line after "partwright-cli: ", "@" for the folder
    // Left empty for the corrupted main files, where the message stands alone.
    std::string reason;        // the line after that, where there is one
    bool unprivileged = false; // run as nobody (skipped where we cannot)
};

// Replaces each "@" in the text, wherever it stands, so a row cannot use that character for
// itself. With the folder /tmp/x, "'@/none'" becomes "'/tmp/x/none'". The path put in is not
// searched again.
std::string InFolder(const std::string& text, const TempFolder& folder) {
    std::string result;
    for (char c : text) {
        if (c == '@')
            result += folder.Path();
        else
            result += c;
    }
    return result;
}

// Leaves a set of three segments and its main file, without the source, so that the name to
// recreate is free. A failed split throws, which ends the test at once instead of letting the row
// run on a folder that is not as it should be.
void SplitSet(const TempFolder& folder) {
    WriteBytes(folder / "report.doc", RandomBytes(3000, 3));
    if (RunCli({"split", "-s", "1", folder / "report.doc"}).exitCode != 0)
        throw std::runtime_error("split failed");
    fs::remove(folder / "report.doc");
}

// For the cases run as nobody: the folder is theirs to enter and write.
void OpenToAll(const TempFolder& folder) {
    // Sets the mode to 0777 whatever it was before.
    fs::permissions(folder.Path(), fs::perms::all);
}

// Sets the folder to 0755: others can enter and list it but create nothing there, while the owner
// can still lay out files and clear up.
void ReadOnlyToAll(const TempFolder& folder) {
    fs::permissions(folder.Path(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
}

// GoogleTest finds this by the type's namespace and shows the row's name where it would otherwise
// print the struct's bytes.
void PrintTo(const ErrorCase& errorCase, std::ostream* out) {
    *out << errorCase.name;
}

class CliErrors : public ::testing::TestWithParam<ErrorCase> {};

// Runs one row. The whole of standard error is compared, so an extra line fails the test as surely
// as a missing one.
TEST_P(CliErrors, ShowTheTextOnALineOfItsOwnWithTheStatus) {
    const TempFolder folder;
    // Kept in a variable because a row may give back a lock, which has to be held until the
    // command has ended. For most rows it is null.
    const auto lock = GetParam().prepare(folder);
    // Listed after prepare, so that the row's own files are part of what must stay unchanged.
    const auto before = ListFolder(folder.Path());
    std::vector<std::string> args;
    for (const auto& word : GetParam().args)
        args.push_back(InFolder(word, folder));

    // The reason is empty where a command can be run as another user. Otherwise only the rows that
    // need this are skipped.
    if (const auto why = AnotherUserUnavailable(); GetParam().unprivileged && !why.empty())
        GTEST_SKIP() << why;
    const Outcome result = RunCli(args, {.unprivileged = GetParam().unprivileged});
    EXPECT_EQ(result.exitCode, GetParam().status);
    std::string expected = "partwright-cli: " + InFolder(GetParam().message, folder) + "\n";
    if (!GetParam().reason.empty())
        expected += "partwright-cli: " + InFolder(GetParam().reason, folder) + "\n";
    EXPECT_EQ(result.err, expected);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ListFolder(folder.Path()), before); // nothing created, nothing left behind
}

// Ends after the second line, so the warning, the name and the count are all absent.
const std::string kCorruptedMainFile = "File Splitter\r\nVersion 1.00\r\n";

// Each row's name becomes part of a test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Table, CliErrors,
    ::testing::Values(ErrorCase{"SplitOfAMissingSource",
                                [](auto&) { return nullptr; },
                                {"split", "@/none"},
                                1,
                                "Can't read file specified.  Try again.",
                                "'@/none': No such file or directory"},
                      ErrorCase{"SplitOfAFolder",
                                [](auto& f) {
                                    fs::create_directory(f / "sub");
                                    return nullptr;
                                },
                                {"split", "@/sub"},
                                1,
                                "Can't read file specified.  Try again.",
                                "'@/sub': Is a directory"},
                      ErrorCase{"SplitOfASourceThatAnotherProcessHolds",
                                [](auto& f) {
                                    WriteBytes(f / "held", "data");
                                    return std::make_unique<HeldLock>(f / "held");
                                },
                                {"split", "@/held"},
                                1,
                                "Can't read file specified.  Try again.",
                                "'@/held': The file is in use by another process"},
                      ErrorCase{"JoinOfACorruptedMainFile",
                                [](auto& f) {
                                    WriteBytes(f / "bad.fsm", kCorruptedMainFile);
                                    return nullptr;
                                },
                                {"join", "@/bad.fsm"},
                                1,
                                "File is corrupted.",
                                ""},
                      ErrorCase{"CheckOfACorruptedMainFile",
                                [](auto& f) {
                                    WriteBytes(f / "bad.fsm", kCorruptedMainFile);
                                    return nullptr;
                                },
                                {"check", "@/bad.fsm"},
                                1,
                                "File is corrupted.",
                                ""},
                      ErrorCase{"JoinOfAMissingMainFile",
                                [](auto&) { return nullptr; },
                                {"join", "@/none.fsm"},
                                2,
                                "Cannot open file \"@/none.fsm\". No such file or directory.",
                                "'@/none.fsm': No such file or directory"},
                      ErrorCase{"CheckOfAMissingMainFile",
                                [](auto&) { return nullptr; },
                                {"check", "@/none.fsm"},
                                2,
                                "Cannot open file \"@/none.fsm\". No such file or directory.",
                                "'@/none.fsm': No such file or directory"},
                      ErrorCase{
                          "JoinWithAMissingSegment",
                          [](auto& f) {
                              SplitSet(f);
                              // The first segment is still there, so the join has something to
                              // read before it fails. The unchanged listing then shows that no
                              // partly recreated file remains.
                              fs::remove(f / "report.doc.2.fss");
                              return nullptr;
                          },
                          {"join", "@/report.doc.fsm"},
                          2,
                          "Cannot open file \"@/report.doc.2.fss\". No such file or directory.",
                          "'@/report.doc.2.fss': No such file or directory"},
                      ErrorCase{"JoinOntoAFolderOfTheRecreatedName",
                                [](auto& f) {
                                    SplitSet(f);
                                    // Has to come after SplitSet, which writes and removes a file
                                    // of this very name.
                                    fs::create_directory(f / "report.doc");
                                    return nullptr;
                                },
                                {"join", "@/report.doc.fsm"},
                                1,
                                " Can't recreate file.  Please try again.",
                                "'@/report.doc': Is a directory"},
                      ErrorCase{"SplitOfASourceWithoutReadPermission",
                                [](auto& f) {
                                    // With the folder open to everyone, the refusal can only come
                                    // from the file's own mode.
                                    OpenToAll(f);
                                    WriteBytes(f / "secret", "data");
                                    fs::permissions(f / "secret", fs::perms::owner_write);
                                    return nullptr;
                                },
                                {"split", "@/secret"},
                                1,
                                "Can't read file specified.  Try again.",
                                "'@/secret': Permission denied",
                                true},
                      ErrorCase{"SplitInAFolderWithoutWritePermission",
                                [](auto& f) {
                                    WriteBytes(f / "data", "data");
                                    // The source can still be read, so the split gets as far as
                                    // its first segment, and the message names that segment rather
                                    // than the source.
                                    ReadOnlyToAll(f);
                                    return nullptr;
                                },
                                {"split", "@/data"},
                                2,
                                "Cannot create file \"@/data.1.fss\". Permission denied.",
                                "'@/data.1.fss': Permission denied",
                                true},
                      ErrorCase{"JoinInAFolderWithoutWritePermission",
                                [](auto& f) {
                                    SplitSet(f);
                                    ReadOnlyToAll(f);
                                    return nullptr;
                                },
                                {"join", "@/report.doc.fsm"},
                                1,
                                " Can't recreate file.  Please try again.",
                                "'@/report.doc': Permission denied",
                                true},
                      ErrorCase{"SplitWithANameTooLong",
                                [](auto& f) {
                                    // With ".1.fss" the name has 256 bytes, one more than the
                                    // usual limit of 255. With ".fsm" it would have 254 and fit,
                                    // so it is the segment that fails.
                                    WriteBytes(f / std::string(250, 'n'), "data");
                                    return nullptr;
                                },
                                {"split", "@/" + std::string(250, 'n')},
                                2,
                                "Cannot create file \"@/" + std::string(250, 'n') +
                                    ".1.fss\". File name too long.",
                                "'@/" + std::string(250, 'n') + ".1.fss': File name too long"}),
    [](const auto& info) { return std::string(info.param.name); });

// The name begins with a dash only when given without a folder, so each command runs inside the
// folder. Without "--" the word would be read as options.
TEST(CliNames, DashDashTakesANameThatBeginsWithADash) {
    const TempFolder folder;
    const std::string bytes = RandomBytes(2500, 4);
    WriteBytes(folder / "-notes", bytes);
    const Outcome split = RunCli({"split", "-s", "1", "--", "-notes"}, {.cwd = folder.Path()});
    EXPECT_EQ(split.exitCode, 0) << split.err;
    EXPECT_EQ(ReadFile(folder / "-notes.fsm"), MainFileText("-notes", 3));
    fs::remove(folder / "-notes");
    // A main file without a folder part: its segments are sought in the working folder.
    const Outcome check = RunCli({"check", "--", "-notes.fsm"}, {.cwd = folder.Path()});
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_TRUE(
        check.out.starts_with("Recreated file: -notes\nSegments: 3\n1  -notes.1.fss  1024 bytes\n"))
        << check.out;
    const Outcome join = RunCli({"join", "--", "-notes.fsm"}, {.cwd = folder.Path()});
    EXPECT_EQ(join.exitCode, 0) << join.err;
    EXPECT_EQ(ReadFile(folder / "-notes"), bytes);
}

// The blanks are in the folder's name, which the main file does not hold, so the set can be split
// and joined, unlike a file name with such blanks.
TEST(CliNames, BlanksAtTheEndsOfAFolderNameBelongToIt) {
    const TempFolder top;
    const fs::path folder = top / "  two blanks  ";
    fs::create_directory(folder);
    const std::string source = (folder / "report.doc").string();
    const std::string bytes = RandomBytes(5000, 5);
    WriteBytes(source, bytes);
    EXPECT_EQ(RunCli({"split", "-s", "2", source}).exitCode, 0);
    EXPECT_EQ(ReadFile(source + ".fsm"), MainFileText("report.doc", 3));
    fs::remove(source);
    EXPECT_EQ(RunCli({"join", source + ".fsm"}).exitCode, 0);
    EXPECT_EQ(ReadFile(source), bytes);
    // Nothing may appear beside the folder, such as one whose name has lost its blanks.
    EXPECT_EQ(ListFolder(top.Path()), std::vector<std::string>{"  two blanks  "});
}

// The main file could not carry such a name back: the reader trims it.
TEST(CliNames, ASplitRefusesANameWithABlankAtEitherEndAndCreatesNothing) {
    for (const std::string name : {" report.doc", "report.doc ", "  report.doc  "}) {
        SCOPED_TRACE("'" + name + "'");
        const TempFolder folder;
        WriteBytes(folder / name, "data");
        const Outcome split = RunCli({"split", folder / name});
        EXPECT_EQ(split.exitCode, 1);
        EXPECT_TRUE(split.err.starts_with("partwright-cli: This file name can't be split: "))
            << split.err;
        // The first line break is also the last character, so the message is exactly one line. The
        // check of its beginning above rules out empty output.
        EXPECT_EQ(split.err.find('\n'), split.err.size() - 1) << "one line";
        EXPECT_EQ(ListFolder(folder.Path()), std::vector<std::string>{name});
    }
}

} // namespace
} // namespace partwright::testing
