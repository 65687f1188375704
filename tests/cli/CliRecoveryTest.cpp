/*
 * Runs the split command of partwright-cli on random data and compares the folders, checksum lists
 * and messages that result. One test splits the same bytes twice, with checksums alone and with
 * three recovery files, and shows that the second run adds the .fsr files and their checksum lines
 * while the segments and the main file stay identical. The other asks for one recovery file more
 * than the set takes and expects the folder to hold the source alone afterwards.
 */
#include <partwright/testing/Files.h>
#include <partwright/testing/Processes.h>
#include <partwright/testing/TempFolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace partwright::testing {
namespace {

// split --recovery through partwright-cli: what it adds to a set, and what it
// leaves as a split without it writes.
class CliRecovery : public ::testing::Test {
public:
    std::string Source() const { return m_folder / "data.bin"; }

    TempFolder m_folder;
};

TEST_F(CliRecovery, TheSegmentsAndTheMainFileAreThoseOfASplitWithout) {
    WriteBytes(Source(), RandomBytes(5 * 1024 + 300, 21));
    fs::create_directory(m_folder / "plain");
    fs::create_directory(m_folder / "recovered");
    // Asks for --checksums so that there is a list to compare with; the recovery run below writes
    // its list without that option.
    const Outcome plain =
        RunCli({"split", "--checksums", "-s", "1", "-C", m_folder / "plain", Source()});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const Outcome recovered =
        RunCli({"split", "--recovery", "3", "-s", "1", "-C", m_folder / "recovered", Source()});
    ASSERT_EQ(recovered.exitCode, 0) << recovered.err;
    EXPECT_EQ(recovered.out, "Done!!\n");

    std::vector<std::string> expected = ListFolder(m_folder / "plain");
    for (const char* name : {"data.bin.1.fsr", "data.bin.2.fsr", "data.bin.3.fsr"})
        expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListFolder(m_folder / "recovered"), expected);
    for (const std::string& name : ListFolder(m_folder / "plain")) {
        if (name.ends_with(".fss") || name.ends_with(".fsm")) {
            EXPECT_EQ(ReadFile(m_folder / ("recovered/" + name)),
                      ReadFile(m_folder / ("plain/" + name)))
                << name;
        }
    }
    // The list: the plain one's lines, with the recovery files' before the
    // main file's, and sha256sum checks every one.
    const std::string list = ReadFile(m_folder / "recovered/data.bin.sha256sums");
    const std::string plainList = ReadFile(m_folder / "plain/data.bin.sha256sums");
    // Starting at size - 2 steps over the final newline, so the search finds the one ending the
    // line before; one further on is where the main file's line begins.
    const std::size_t mainLine = plainList.rfind('\n', plainList.size() - 2) + 1;
    EXPECT_TRUE(list.starts_with(plainList.substr(0, mainLine)));
    EXPECT_TRUE(list.ends_with(plainList.substr(mainLine)));
    // Each added line is 64 hex digits, two separator characters, the 14 of a name such as
    // data.bin.1.fsr and a newline: 81 bytes, so 243 for three.
    EXPECT_EQ(list.size(), plainList.size() + 3 * (64 + 2 + 14 + 1));
    const Outcome gnu = RunProgram({"/usr/bin/sha256sum", "-c", "--strict", "data.bin.sha256sums"},
                                   RunOptions().InFolder(m_folder / "recovered"));
    EXPECT_EQ(gnu.exitCode, 0) << gnu;
}

TEST_F(CliRecovery, ACountTheSetCannotTakeIsRefusedBeforeAnything) {
    WriteBytes(Source(), RandomBytes(3000, 5));
    // 3000 bytes make three segments, so 4 is the first count over the limit.
    const Outcome split = RunCli({"split", "--recovery", "4", "-s", "1", Source()});
    EXPECT_EQ(split.exitCode, 1);
    EXPECT_EQ(split.err, "partwright-cli: A set of 3 segments takes from 1 to 3 recovery files, "
                         "not 4.  Choose another number.\n");
    EXPECT_EQ(ListFolder(m_folder.Path()), std::vector<std::string>{"data.bin"});
}

} // namespace
} // namespace partwright::testing
