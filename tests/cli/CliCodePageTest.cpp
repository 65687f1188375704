// PARTWRIGHT_CODEPAGE, which the CLI reads and hands to every operation: the
// split writes the name line in that code page, and check and join read a
// name line in it.
#include <partwright/testing/Files.h>
#include <partwright/testing/Processes.h>
#include <partwright/testing/TempFolder.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace partwright::testing {
namespace {

// A variable for the programs that the test starts, put back as it was.
class Variable {
public:
    Variable(const char* name, const char* value) : m_name(name) {
        if (const char* before = ::getenv(name))
            m_before = before;
        ::setenv(name, value, 1);
    }
    ~Variable() {
        if (m_before)
            ::setenv(m_name, m_before->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_before;
};

TEST(CliCodePage, TheVariableChoosesTheCodePageOfTheNameLine) {
    // Names are shown as they are only in a UTF-8 locale, whatever the
    // test's own.
    const Variable utf8("LC_ALL", "C.UTF-8");
    const TempFolder folder;
    const std::string source = folder / "\xC4\x8D"
                                        "ek.doc"; // "č" is E8 in CP1250, "è" in CP1252
    const std::string bytes = RandomBytes(3000, 21);
    WriteBytes(source, bytes);
    {
        const Variable cp1250("PARTWRIGHT_CODEPAGE", "CP1250");
        const Outcome split = RunCli({"split", "--size", "1", source});
        ASSERT_EQ(split.exitCode, 0) << split;
    }
    EXPECT_EQ(ReadFile(source + ".fsm").substr(54), "\xE8"
                                                    "ek.doc\r\n3\r\n");
    // Under a name of its own, the main file's name does not tell the set's.
    const std::string mainFile = folder / "set.fsm";
    fs::rename(source + ".fsm", mainFile);
    fs::remove(source);

    const Outcome inTheDefault = RunCli({"check", "--quiet", mainFile});
    EXPECT_EQ(inTheDefault.exitCode, 1) << inTheDefault;
    // Read in CP1252: "èek.doc".
    EXPECT_NE(inTheDefault.out.find("\xC3\xA8"
                                    "ek.doc.1.fss  missing\n"),
              std::string::npos)
        << inTheDefault;

    const Variable cp1250("PARTWRIGHT_CODEPAGE", "CP1250");
    const Outcome check = RunCli({"check", "--quiet", mainFile});
    EXPECT_EQ(check.exitCode, 0) << check;
    const Outcome join = RunCli({"join", mainFile});
    EXPECT_EQ(join.exitCode, 0) << join;
    EXPECT_EQ(ReadFile(source), bytes);
}

} // namespace
} // namespace partwright::testing
