// A received set's names reach the terminal escaped, never as they are: a
// name line can hold control sequences that would rewrite the user's screen.
#include <partwright/testing/Files.h>
#include <partwright/testing/Processes.h>
#include <partwright/testing/TempFolder.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace partwright::testing {
namespace {

std::string MainFileText(const std::string& name, int count) {
    return "File Splitter\r\nVersion 1.00\r\n*Warning* Don't modify!\r\n" + name + "\r\n" +
           std::to_string(count) + "\r\n";
}

Outcome RunCliIn(const char* locale, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"/usr/bin/env", std::string("LC_ALL=") + locale, CliPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv);
}

// Whether text can go to a terminal as it is: line breaks and printable
// ASCII only, or (in UTF-8) UTF-8 above it as well.
::testing::AssertionResult Harmless(const std::string& text, bool utf8) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7f || (byte >= 0x80 && !utf8))
            return ::testing::AssertionFailure() << "byte " << int(byte) << " in: " << text;
    }
    return ::testing::AssertionSuccess();
}

const std::string kHostile = "x\033]0;OWNED\a\033[2J";
// kHostile at the end of a folder's path, with what follows it, as coreutils
// quotes it.
std::string HostileQuoted(const std::string& folder, const std::string& after = "") {
    return "'" + folder + "/x'$'\\033'']0;OWNED'$'\\a\\033''[2J" + after + "'";
}

// With a checksum list, check's line for the main file names it too.
TEST(CliNamesOnTheTerminal, AHostileMainFileNameIsEscapedInCheckWithAList) {
    const TempFolder folder;
    const std::string base = folder / kHostile;
    WriteBytes(base, std::string(1500, 'b'));
    ASSERT_EQ(RunCli({"split", "--checksums", "-s", "1", base}).exitCode, 0);

    const Outcome check = RunCliIn("C.UTF-8", {"check", base + ".fsm"});
    EXPECT_EQ(check.exitCode, 0) << check;
    EXPECT_TRUE(Harmless(check.out, true));
    EXPECT_NE(check.out.find("main file  " + HostileQuoted(folder.Path(), ".fsm") + "  ok\n"),
              std::string::npos)
        << check.out;
}

TEST(CliNamesOnTheTerminal, AHostileNameLineIsEscapedInCheckAndJoin) {
    const TempFolder folder;
    const std::string base = folder / kHostile;
    WriteBytes(base + ".fsm", MainFileText(kHostile, 3));
    WriteBytes(base + ".1.fss", std::string(1024, 'a'));
    WriteBytes(base + ".3.fss", "z");

    const Outcome check = RunCliIn("C.UTF-8", {"check", base + ".fsm"});
    EXPECT_EQ(check.exitCode, 1) << check;
    EXPECT_EQ(check.out, "Recreated file: " + HostileQuoted(folder.Path()) +
                             "\nSegments: 3\n"
                             "1  " +
                             HostileQuoted(folder.Path(), ".1.fss") + "  1024 bytes\n" + "2  " +
                             HostileQuoted(folder.Path(), ".2.fss") + "  missing\n" + "3  " +
                             HostileQuoted(folder.Path(), ".3.fss") +
                             "  1 byte\n"
                             "1 of 3 segments missing.\n");

    const Outcome join = RunCliIn("C.UTF-8", {"join", base + ".fsm"});
    EXPECT_EQ(join.exitCode, 2) << join;
    EXPECT_EQ(join.out, "");
    EXPECT_EQ(join.err,
              "partwright-cli: Cannot open file " + HostileQuoted(folder.Path(), ".2.fss") +
                  ".\n"
                  "partwright-cli: " +
                  HostileQuoted(folder.Path(), ".2.fss") + ": No such file or directory\n");

    // Named as a segment whose main file is gone, and as an unknown option.
    ASSERT_EQ(::unlink((base + ".fsm").c_str()), 0);
    const Outcome orphan = RunCliIn("C", {"check", base + ".1.fss"});
    EXPECT_EQ(orphan.exitCode, 2) << orphan;
    EXPECT_EQ(orphan.err, "partwright-cli: " + HostileQuoted(folder.Path(), ".1.fss") +
                              " is a segment, and the main file of its set, " +
                              HostileQuoted(folder.Path(), ".fsm") + ", is missing.\n");
    const Outcome option = RunCliIn("C", {"join", "--" + kHostile, base + ".fsm"});
    EXPECT_EQ(option.exitCode, 64) << option;
    EXPECT_TRUE(option.err.starts_with(
        "partwright-cli: unknown option '--x'$'\\033'']0;OWNED'$'\\a\\033''[2J'\n"))
        << option;
    for (const Outcome* outcome : {&check, &join, &orphan, &option}) {
        EXPECT_TRUE(Harmless(outcome->out, true));
        EXPECT_TRUE(Harmless(outcome->err, true));
    }
}

// Bytes that are no text in the user's locale are escaped; text in it is
// shown as it is, as before.
TEST(CliNamesOnTheTerminal, NamesInvalidInTheLocale) {
    struct Case {
        const char* what;
        const char* locale;
        std::string folder; // made in the test's folder; empty: none
        std::string shown;  // the recreated file's path after the test's folder
    };
    const std::string e = "\xc3\xa9";
    const std::vector<Case> cases = {
        {"UTF-8 in a UTF-8 locale", "C.UTF-8", "", "/" + e + ".txt"},
        {"UTF-8 in the C locale", "C", "", "/'$'\\303\\251''.txt'"},
        {"a folder that is not UTF-8, in UTF-8", "C.UTF-8", "\xff", "/'$'\\377''/" + e + ".txt'"},
        {"a folder that is not UTF-8, in C", "C", "\xff", "/'$'\\377''/'$'\\303\\251''.txt'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder top;
        const std::string folder = c.folder.empty() ? top.Path() : top / c.folder;
        if (!c.folder.empty()) {
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        }
        const std::string base = folder + "/" + e + ".txt";
        WriteBytes(base + ".fsm", MainFileText(e + ".txt", 1));
        WriteBytes(base + ".1.fss", "abc");

        const Outcome check = RunCliIn(c.locale, {"check", base + ".fsm"});
        EXPECT_EQ(check.exitCode, 0) << check;
        // Quoted as a whole where anything in it needs escaping.
        const bool quoted = c.shown.find("$'") != std::string::npos;
        const std::string recreated = (quoted ? "'" : "") + top.Path() + c.shown;
        EXPECT_TRUE(check.out.starts_with("Recreated file: " + recreated + "\n")) << check;
        EXPECT_TRUE(Harmless(check.out, std::string(c.locale) != "C")) << check;
    }
}

} // namespace
} // namespace partwright::testing
