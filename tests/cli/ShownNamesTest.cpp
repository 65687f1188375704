// Names as the CLI prints them, judged against coreutils' own quoting: ls
// quotes each name in a folder as our messages must.
#include "ShownNames.h"

#include <partwright/testing/Files.h>
#include <partwright/testing/Processes.h>
#include <partwright/testing/TempFolder.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace partwright::cli {
namespace {

using partwright::testing::RunOptions;
using partwright::testing::RunProgram;
using partwright::testing::TempFolder;
using partwright::testing::WriteBytes;

// A locale of the tests' choosing, for the time of one test.
class Characters {
public:
    explicit Characters(const char* name)
        : m_locale(::newlocale(LC_CTYPE_MASK, name, locale_t{})) {}
    ~Characters() {
        if (m_locale)
            ::freelocale(m_locale);
    }
    Characters(const Characters&) = delete;
    Characters& operator=(const Characters&) = delete;
    locale_t Get() const { return m_locale; }

private:
    locale_t m_locale;
};

const char* const kLocales[] = {"C", "C.UTF-8"};

// Names that each ask something else of the quoting; none holds a slash.
const std::vector<std::string> kNames = {
    "plain.bin",
    "-notes",
    "a b",
    "it's",
    "'",
    "it's $HOME",
    "a\"b",
    "a\\b",
    "@'",
    "#x",
    "x#'",
    "~'",
    "{",
    "{'",
    "vic\033tim",
    "\033first",
    "last\033",
    "x\033]0;OWNED\a\033[2J",
    "tab\there",
    "line\nbreak",
    "'\033",
    "\033'",
    "a\x7f"
    "b",
    "\xc3\xa9t\xc3\xa9.txt", // UTF-8: text there, not in C
    "\xe9t\xe9.txt",         // Latin-1: text nowhere
    "cut off \xc3",          // a UTF-8 sequence that the name ends inside
    "\xc2\x80"
    "c1 control", // U+0080: valid UTF-8, yet no text
    "\xe2\x80\x8b"
    "zero width", // U+200B: text to the locale, as to ls
    "\xc3\xa9'",
};

std::string LsQuoting(const TempFolder& folder, const char* locale, const std::string& style,
                      const std::string& name) {
    const auto listed = RunProgram({"/usr/bin/env", std::string("LC_ALL=") + locale, "ls", "-d",
                                    "--quoting-style=" + style, "--", name},
                                   RunOptions().InFolder(folder.Path()));
    EXPECT_EQ(listed.exitCode, 0) << listed;
    std::string shown = listed.out;
    if (shown.ends_with('\n'))
        shown.pop_back();
    return shown;
}

TEST(ShownNames, QuotedAsLsQuotesThemInEachLocale) {
    const TempFolder folder;
    for (const std::string& name : kNames)
        WriteBytes(folder / name, "");
    for (const char* locale : kLocales) {
        const Characters characters(locale);
        ASSERT_TRUE(characters.Get()) << locale;
        for (const std::string& name : kNames) {
            SCOPED_TRACE(std::string(locale) + ": " + name);
            EXPECT_EQ(QuotedName(name, characters.Get()),
                      LsQuoting(folder, locale, "shell-escape-always", name));
            // A name that need not be escaped keeps the form it has today,
            // without quotes; one that must be is quoted as ls quotes it.
            const std::string ls = LsQuoting(folder, locale, "shell-escape", name);
            EXPECT_EQ(ShownName(name, characters.Get()),
                      ls.find("$'") != std::string::npos ? ls : name);
        }
    }
}

TEST(ShownNames, NamesInsideMessages) {
    struct Case {
        std::string what;
        std::string text;
        std::string name; // the one the message concerns, where known
        std::string shown;
    };
    const std::string evil = "/d/x\033]0;OWNED\a\033[2J";
    const std::string evilQuoted = "'/d/x'$'\\033'']0;OWNED'$'\\a\\033''[2J'";
    const std::vector<Case> cases = {
        {"a message without a name", " Can't recreate file.  Please try again.", "",
         " Can't recreate file.  Please try again."},
        {"a name that needs no escaping", "Cannot open file \"/d/it's \"x\".1.fss\". Gone", "",
         "Cannot open file \"/d/it's \"x\".1.fss\". Gone"},
        {"the file of a failure", "Cannot open file \"" + evil + ".1.fss\". No such file",
         evil + ".1.fss",
         "Cannot open file " + evilQuoted.substr(0, evilQuoted.size() - 1) +
             ".1.fss'. No such file"},
        {"a failure's file that holds quotes and blanks", "Cannot open file \"/d/a\" b\033\". Gone",
         "/d/a\" b\033", "Cannot open file '/d/a\" b'$'\\033'. Gone"},
        {"a name not told, between quotes",
         "Segment \"" + evil + ".3.fss\" is damaged: its checksum does not match the list.", "",
         "Segment " + evilQuoted.substr(0, evilQuoted.size() - 1) +
             ".3.fss' is damaged: its checksum does not match the list."},
        {"two names, the second to escape",
         "Checksum list \"/d/l\" is damaged: line 2 names \"a\tb\" where \"c\" belongs.", "",
         "Checksum list \"/d/l\" is damaged: line 2 names 'a'$'\\t''b' where \"c\" belongs."},
        {"a name without quotes", "note: gone x\033y now", "", "note: gone 'x'$'\\033''y' now"},
        {"a name with a quote that opens nothing", "Segment \"/d/a 'b\033.fss\" is damaged", "",
         "Segment '/d/a '\\''b'$'\\033''.fss' is damaged"},
        {"a name in single quotes", "note: '/d/x\033y' has 2 other names", "",
         "note: '/d/x'$'\\033''y' has 2 other names"},
        {"bytes that are no text in the locale", "Segment \"/d/\xff.1.fss\" is damaged", "",
         "Segment '/d/'$'\\377''.1.fss' is damaged"},
    };
    const Characters utf8("C.UTF-8");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShownText(c.text, c.name, utf8.Get()), c.shown);
    }
    const Characters ascii("C");
    EXPECT_EQ(ShownText("Cannot open file \"/d/\xc3\xa9\". Gone", "", ascii.Get()),
              "Cannot open file '/d/'$'\\303\\251'. Gone");
    EXPECT_EQ(ShownText("Cannot open file \"/d/\xc3\xa9\". Gone", "", utf8.Get()),
              "Cannot open file \"/d/\xc3\xa9\". Gone");
}

} // namespace
} // namespace partwright::cli
