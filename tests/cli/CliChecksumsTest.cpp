#include <partwright/testing/Files.h>
#include <partwright/testing/Processes.h>
#include <partwright/testing/TempFolder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace partwright::testing {
namespace {

// A set of data.bin in 1 KB segments with its checksum list, split by
// partwright-cli, and "the old file" in data.bin's place.
class CliChecksums : public ::testing::Test {
public:
    std::string Base() const { return m_folder / "data.bin"; }
    std::string Segment(int k) const { return Base() + "." + std::to_string(k) + ".fss"; }
    std::string MainFile() const { return Base() + ".fsm"; }

    void Split(std::size_t size) {
        m_bytes = RandomBytes(size, 17);
        WriteBytes(Base(), m_bytes);
        const Outcome split = RunCli({"split", "--checksums", "--size", "1", Base()});
        ASSERT_EQ(split.exitCode, 0) << split.err;
        ASSERT_EQ(split.out, "Done!!\n");
    }
    std::string Piece(int k) const { return m_bytes.substr((k - 1) * 1024, 1024); }

    TempFolder m_folder;
    std::string m_bytes;
};

TEST_F(CliChecksums, Sha256sumChecksTheListAndTheSetJoins) {
    // One segment, an exact multiple, a remainder.
    for (const std::size_t size : {1000u, 3072u, 3073u}) {
        SCOPED_TRACE(size);
        Split(size);
        const Outcome gnu =
            RunProgram({"/usr/bin/sha256sum", "-c", "--strict", "data.bin.sha256sums"},
                       RunOptions().InFolder(m_folder.Path()));
        EXPECT_EQ(gnu.exitCode, 0) << gnu;
        const Outcome check = RunCli({"check", MainFile()});
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
        EXPECT_NE(check.out.find("All segments match the checksum list.\n"), std::string::npos);
        fs::remove(Base());
        const Outcome join = RunCli({"join", MainFile()});
        EXPECT_EQ(join.exitCode, 0) << join.err;
        EXPECT_EQ(ReadFile(Base()), m_bytes);
    }
}

TEST_F(CliChecksums, CheckAndJoinNameTheDamagedSegmentAndTheTargetStaysAsItWas) {
    const struct {
        const char* what;
        int named;
        std::string described; // in check's line of the named segment
        std::function<void(CliChecksums&)> damage;
        std::string why = {}; // after "is damaged: "; empty: the checksum's text
    } cases[] = {
        {"a flipped bit", 3, "damaged (1024 bytes)",
         [](CliChecksums& t) {
             std::string bytes = t.Piece(3);
             bytes[7] = static_cast<char>(bytes[7] ^ 1);
             WriteBytes(t.Segment(3), bytes);
         }},
        // Found by their sizes before any checksum, as in a set without a list.
        {"truncated", 2, "damaged (1000 bytes where segment 1 holds 1024)",
         [](CliChecksums& t) { WriteBytes(t.Segment(2), t.Piece(2).substr(0, 1000)); },
         "it holds 1000 bytes where segment 1 holds 1024."},
        {"grown", 1, "damaged (1025 bytes)",
         [](CliChecksums& t) { WriteBytes(t.Segment(1), t.Piece(1) + "!"); },
         "it holds 1024 bytes where segment 1 holds 1025."},
        {"segments 2 and 3 swapped", 2, "damaged (1024 bytes)",
         [](CliChecksums& t) {
             WriteBytes(t.Segment(2), t.Piece(3));
             WriteBytes(t.Segment(3), t.Piece(2));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Split(4000);
        c.damage(*this);
        WriteBytes(Base(), "the old file");

        const std::string line =
            std::to_string(c.named) + "  " + Segment(c.named) + "  " + c.described + "\n";
        const Outcome check = RunCli({"check", MainFile()});
        EXPECT_EQ(check.exitCode, 1);
        EXPECT_NE(check.out.find(line), std::string::npos) << check.out;
        const Outcome quiet = RunCli({"check", "--quiet", MainFile()});
        EXPECT_EQ(quiet.exitCode, 1);
        EXPECT_EQ(quiet.out.substr(0, line.size()), line) << "problems only:\n" << quiet.out;
        EXPECT_EQ(quiet.out.find(" ok\n"), std::string::npos) << quiet.out;

        const auto before = Snapshot(m_folder.Path());
        const Outcome join = RunCli({"join", MainFile()});
        EXPECT_EQ(join.exitCode, 1);
        const int joinNamed = c.named == 1 && !c.why.empty() ? 2 : c.named;
        EXPECT_EQ(join.err, "partwright-cli: Segment \"" + Segment(joinNamed) + "\" is damaged: " +
                                (c.why.empty() ? "its checksum does not match the list." : c.why) +
                                "\n");
        EXPECT_EQ(Snapshot(m_folder.Path()), before) << "nothing created or renamed";
    }
}

TEST_F(CliChecksums, AForeignFileOfTheListsNameStopsSplitChecksumsBeforeAnything) {
    WriteBytes(Base(), RandomBytes(3000, 5));
    WriteBytes(Base() + ".sha256sums", "not ours\n");
    const auto before = Snapshot(m_folder.Path());
    const Outcome split = RunCli({"split", "--checksums", "--size", "1", Base()});
    EXPECT_EQ(split.exitCode, 1);
    EXPECT_NE(split.err.find("is not a checksum list of this set"), std::string::npos) << split.err;
    EXPECT_EQ(Snapshot(m_folder.Path()), before);
}

} // namespace
} // namespace partwright::testing
