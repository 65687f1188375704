#include <partwright/testing/Files.h>
#include <partwright/testing/Processes.h>
#include <partwright/testing/TempFolder.h>

#include <gtest/gtest.h>

#include <cctype>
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

// Each list is first tried with sha256sum -c itself, which takes it; so do
// join and check, which then find a damaged segment by it. Before, all but
// the first were refused with "Checksum list ... is damaged".
TEST_F(CliChecksums, EveryListThatSha256sumTakesIsTaken) {
    const auto lines = [](const std::string& list) {
        std::vector<std::string> all;
        for (std::size_t at = 0, end; (end = list.find('\n', at)) != std::string::npos;
             at = end + 1)
            all.push_back(list.substr(at, end - at));
        return all;
    };
    const auto upper = [](std::string text) {
        for (char& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    // Each line of the list as split --checksums wrote it ("DIGEST  NAME"),
    // written anew.
    const struct {
        const char* what;
        std::function<std::string(const std::string& digest, const std::string& name)> line;
        std::string head = {};
    } cases[] = {
        {"as written", [](auto& d, auto& n) { return d + "  " + n + "\n"; }},
        {"CR LF line ends", [](auto& d, auto& n) { return d + "  " + n + "\r\n"; }},
        {"binary mode", [](auto& d, auto& n) { return d + " *" + n + "\n"; }},
        {"tagged", [](auto& d, auto& n) { return "SHA256 (" + n + ") = " + d + "\n"; }},
        {"upper-case digits", [&](auto& d, auto& n) { return upper(d) + "  " + n + "\n"; }},
        {"with a comment and the source's own line",
         [](auto& d, auto& n) { return d + "  " + n + "\n"; },
         "# made by hand\n"
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  data.bin.txt\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Split(3000);
        const std::string list = Base() + ".sha256sums";
        std::string text = c.head;
        for (const std::string& line : lines(ReadFile(list)))
            text += c.line(line.substr(0, 64), line.substr(66));
        WriteBytes(list, text);
        WriteBytes(Base() + ".txt", "");
        const auto sha256sum = [&] {
            return RunProgram({"/usr/bin/sha256sum", "-c", "--quiet", "data.bin.sha256sums"},
                              RunOptions().InFolder(m_folder.Path()))
                .exitCode;
        };
        ASSERT_EQ(sha256sum(), 0) << text;
        const Outcome check = RunCli({"check", MainFile()});
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
        EXPECT_NE(check.out.find("main file  " + MainFile() + "  ok\n"), std::string::npos);
        EXPECT_NE(check.out.find("All segments match the checksum list.\n"), std::string::npos);

        std::string bytes = Piece(2);
        bytes[9] = static_cast<char>(bytes[9] ^ 4);
        WriteBytes(Segment(2), bytes);
        ASSERT_NE(sha256sum(), 0);
        EXPECT_EQ(RunCli({"check", MainFile()}).exitCode, 1);
        const Outcome join = RunCli({"join", MainFile()});
        EXPECT_EQ(join.exitCode, 1);
        EXPECT_EQ(join.err, "partwright-cli: Segment \"" + Segment(2) +
                                "\" is damaged: its checksum does not match the list.\n");
    }
}

// sha256sum data.bin > data.bin.sha256sums, or notes: not the set's list.
// Before, the join refused and check printed "All segments are present."
// with exit status 1.
TEST_F(CliChecksums, AFileOfTheListsNameThatIsNotTheSetsListIsLeftAside) {
    m_bytes = RandomBytes(3000, 4);
    WriteBytes(Base(), m_bytes);
    ASSERT_EQ(RunCli({"split", "--size", "1", Base()}).exitCode, 0);
    const Outcome sums =
        RunProgram({"/usr/bin/sha256sum", "data.bin"}, RunOptions().InFolder(m_folder.Path()));
    ASSERT_EQ(sums.exitCode, 0);
    const std::string list = Base() + ".sha256sums";
    for (const std::string& text : {sums.out, std::string("notes for the backup\n")}) {
        SCOPED_TRACE(text);
        WriteBytes(list, text);
        const std::string note = "partwright-cli: note: '" + list +
                                 "' is not a checksum list of this set (no line names one of "
                                 "the set's files): left aside\n";
        const Outcome check = RunCli({"check", MainFile()});
        EXPECT_EQ(check.exitCode, 0);
        EXPECT_EQ(check.err, note);
        EXPECT_NE(check.out.find("1  " + Segment(1) + "  1024 bytes\n"), std::string::npos);
        EXPECT_NE(check.out.find("All segments are present.\n"), std::string::npos);
        const Outcome join = RunCli({"join", MainFile()});
        EXPECT_EQ(join.exitCode, 0);
        EXPECT_EQ(join.out, "Complete!\n");
        EXPECT_EQ(join.err, note);
        EXPECT_EQ(ReadFile(Base()), m_bytes);
        EXPECT_EQ(ReadFile(list), text);
    }
}

// check verifies the main file's own line, as sha256sum -c does, and its last
// line agrees with its status. Before: "All segments match the checksum
// list." and 0 for a main file whose line fails; "All segments are present."
// and 1 for a damaged list.
TEST_F(CliChecksums, CheckSaysWhatFailsInItsLastLine) {
    Split(3000);
    const std::string mainFile = ReadFile(MainFile());
    std::string withLf = mainFile;
    for (std::size_t at; (at = withLf.find('\r')) != std::string::npos;)
        withLf.erase(at, 1);
    WriteBytes(MainFile(), withLf); // a main file still, as a transfer in text mode leaves it
    const Outcome check = RunCli({"check", MainFile()});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.out.find("3  " + Segment(3) + "  ok\nmain file  " + MainFile() +
                             "  damaged\nThe main file does not match the checksum list.\n"),
              std::string::npos)
        << check.out;
    const Outcome quiet = RunCli({"check", "--quiet", MainFile()});
    EXPECT_EQ(quiet.exitCode, 1);
    EXPECT_EQ(quiet.out, "main file  " + MainFile() +
                             "  damaged\nThe main file does not match the checksum list.\n");
    EXPECT_EQ(RunCli({"join", MainFile()}).exitCode, 0) << "the segments are whole";

    WriteBytes(MainFile(), mainFile);
    const std::string list = Base() + ".sha256sums";
    WriteBytes(list, ReadFile(list).substr(0, 100));
    const Outcome damaged = RunCli({"check", MainFile()});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_NE(damaged.out.find("\nAll segments are present, but the checksum list is damaged.\n"),
              std::string::npos)
        << damaged.out;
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
