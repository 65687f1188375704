// repair, check and join of sets split with recovery files, from the
// command line: what is lost comes back byte for byte, or nothing changes.
#include <partwright/testing/Files.h>
#include <partwright/testing/Processes.h>
#include <partwright/testing/TempFolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace partwright::testing {
namespace {

// How a piece is lost.
enum class Loss { Removed, Flipped, Truncated, Emptied };

// A piece of the set by its kind and number.
struct Lost {
    char kind; // 's' a segment, 'r' a recovery file
    int number;
    // Removed by default, so {'s', 2} in the tables below means that segment 2 is missing.
    Loss how = Loss::Removed;
};

// data.bin split into 1 KB segments with recovery files, and every file of
// the set as it was written.
class CliRepair : public ::testing::Test {
public:
    std::string Base() const { return m_folder / "data.bin"; }
    std::string MainFile() const { return Base() + ".fsm"; }
    // Numbers start at 1 and are not padded: PathOf('r', 2) ends in data.bin.2.fsr. Any kind other
    // than 's' gives the name of a recovery file.
    std::string PathOf(char kind, int k) const {
        return Base() + "." + std::to_string(k) + (kind == 's' ? ".fss" : ".fsr");
    }

    // Writes a fresh set and records it. The source is deleted before the snapshot, so a later
    // command has only the set to work from, while m_bytes keeps the content for comparing a
    // joined file. The folder must be empty beforehand, or leftovers of an earlier set would end
    // up in m_written. A failed ASSERT ends this function only, not the test that called it.
    void Split(std::size_t size, int recovery, std::uint32_t seed = 5) {
        m_bytes = RandomBytes(size, seed);
        WriteBytes(Base(), m_bytes);
        const Outcome split =
            RunCli({"split", "--recovery", std::to_string(recovery), "--size", "1", Base()});
        ASSERT_EQ(split.exitCode, 0) << split;
        fs::remove(Base());
        m_written = Snapshot(m_folder.Path());
    }

    // Damages one piece on disk and leaves m_written as it was. Call it after Split and once for a
    // piece: a flip or a truncation needs the file to be there still.
    void Lose(const Lost& lost) {
        const std::string path = PathOf(lost.kind, lost.number);
        switch (lost.how) {
        case Loss::Removed:
            fs::remove(path);
            break;
        case Loss::Flipped: {
            std::string bytes = ReadFile(path);
            // One bit changes and the size stays the same, so only the content gives the damage
            // away. The index needs a file of at least one byte.
            bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x10);
            WriteBytes(path, bytes);
            break;
        }
        case Loss::Truncated:
            // A full segment of 1024 bytes keeps its first 512.
            fs::resize_file(path, fs::file_size(path) / 2);
            break;
        case Loss::Emptied:
            // The file stays in place with no bytes in it, and the tests expect it to be reported
            // as damaged, not as missing.
            WriteBytes(path, "");
            break;
        }
    }

    // The folder holds every file of the set as the split wrote it.
    void ExpectAsWritten() const { EXPECT_EQ(Snapshot(m_folder.Path()), m_written); }

    TempFolder m_folder;
    std::string m_bytes;
    // What a successful repair has to bring back. Refusals are compared with a snapshot taken
    // after the damage instead.
    TreeSnapshot m_written;
};

TEST_F(CliRepair, RebuildsWhatIsLostByteForByte) {
    // In no case are more pieces lost than there are recovery files. The size fixes the last
    // segment: 5000 bytes make four full segments and one of 904, 700 make a single short one, and
    // 8192 make eight full ones. A rebuilt last segment must therefore come back at its own
    // length, not padded to 1024.
    const struct {
        const char* what;
        std::size_t size;
        int recovery;
        std::vector<Lost> lost;
    } cases[] = {
        {"one segment, one recovery file", 5000, 1, {{'s', 2}}},
        {"the last segment, short", 5000, 1, {{'s', 5}}},
        {"the only segment", 700, 1, {{'s', 1}}},
        {"a recovery file", 5000, 2, {{'r', 2}}},
        {"a flipped bit and a truncated recovery file",
         8192,
         2,
         {{'s', 3, Loss::Flipped}, {'r', 1, Loss::Truncated}}},
        {"segment 1 emptied, the last segment cut short",
         6000,
         2,
         {{'s', 1, Loss::Emptied}, {'s', 6, Loss::Truncated}}},
        {"as many segments as recovery files, the last among them",
         20000,
         4,
         {{'s', 1}, {'s', 7}, {'s', 19}, {'s', 20}}},
        {"every recovery file", 5000, 3, {{'r', 1}, {'r', 2}, {'r', 3}}},
        // 300 segments and 4 recovery files make two interleaved codes.
        {"four consecutive segments of a set of two codes, the last among them",
         300 * 1024 - 10,
         4,
         {{'s', 297}, {'s', 298}, {'s', 299, Loss::Flipped}, {'s', 300, Loss::Truncated}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Split(c.size, c.recovery);
        for (const Lost& lost : c.lost)
            Lose(lost);
        // Has to run before repair, while the damage is still there. Its exit code is 1 even
        // though the set can be repaired.
        const Outcome check = RunCli({"check", MainFile()});
        EXPECT_EQ(check.exitCode, 1) << check;
        EXPECT_NE(check.out.find("The set can be repaired: partwright-cli repair rebuilds "),
                  std::string::npos)
            << check.out;
        const Outcome repair = RunCli({"repair", MainFile()});
        EXPECT_EQ(repair.exitCode, 0) << repair;
        // Only a removed piece is called missing; the three other kinds of loss leave a file
        // behind and are called damaged.
        for (const Lost& lost : c.lost)
            EXPECT_NE(repair.out.find("rebuilt '" + PathOf(lost.kind, lost.number) + "' (" +
                                      (lost.how == Loss::Removed ? "missing" : "damaged") + ")\n"),
                      std::string::npos)
                << repair.out;
        EXPECT_TRUE(repair.out.ends_with("Repaired!\n")) << repair.out;
        ExpectAsWritten();
        // A second opinion from a program that shares nothing with the repair. It runs inside the
        // folder because the list names its files without a directory.
        const Outcome gnu =
            RunProgram({"/usr/bin/sha256sum", "-c", "--strict", "data.bin.sha256sums"},
                       RunOptions().InFolder(m_folder.Path()));
        EXPECT_EQ(gnu.exitCode, 0) << gnu;
        // The second run finds nothing lost: it still exits with 0, but with another message than
        // the first.
        const Outcome again = RunCli({"repair", MainFile()});
        EXPECT_EQ(again.exitCode, 0) << again;
        EXPECT_EQ(again.out,
                  "Nothing to repair: every file of the set matches the checksum list.\n");
        // The cases share one fixture and so one folder. Without emptying it, files of a larger
        // set would stay beside the next one and enter its snapshot.
        fs::remove_all(m_folder.Path());
        fs::create_directory(m_folder.Path());
    }
}

// Random choices of pieces, as many as the recovery files and one more:
// segments alone, recovery files alone (where there are enough), both, and
// the last segment among them; each lost in one of the four ways.
TEST_F(CliRepair, AnyNLostAreRebuiltAndNPlusOneRefusedWithNothingChanged) {
    enum class Choice { Segments, RecoveryFiles, Both, WithTheLast };
    const struct {
        // 40 * 1024 - 100 bytes end in a segment of 924 bytes, while 9 * 1024 divide evenly, so
        // both a short and a full last segment are covered.
        std::size_t size;
        int recovery;
    } sets[] = {{40 * 1024 - 100, 3}, {9 * 1024, 1}};
    // The fixed seed gives the same sequence of numbers on each run, so a failing trial can be
    // repeated. The trials draw from it in turn: adding one in the middle changes the pieces
    // chosen by those after it.
    std::mt19937 random(21);
    for (const auto& set : sets) {
        // Rounds up: 40860 bytes give 41883 / 1024 = 40 segments, and 9216 give 10239 / 1024 = 9,
        // with no empty tenth one.
        const int segments = static_cast<int>((set.size + 1023) / 1024);
        for (const Choice choice :
             {Choice::Segments, Choice::RecoveryFiles, Choice::Both, Choice::WithTheLast}) {
            for (int trial = 0; trial < 3; ++trial) {
                // With 0 the number lost is just what the recovery files can make good; with 1 it
                // is the smallest number that has to be refused.
                for (const int extra : {0, 1}) {
                    const int count = set.recovery + extra;
                    std::vector<Lost> segmentsLost, recoveryLost;
                    for (int k = 1; k <= segments; ++k)
                        segmentsLost.push_back({'s', k});
                    for (int k = 1; k <= set.recovery; ++k)
                        recoveryLost.push_back({'r', k});
                    std::shuffle(segmentsLost.begin(), segmentsLost.end(), random);
                    std::shuffle(recoveryLost.begin(), recoveryLost.end(), random);
                    std::vector<Lost> lost;
                    if (choice == Choice::WithTheLast)
                        lost.push_back({'s', segments});
                    // Recovery files first where they are chosen, then segments.
                    const int fromRecovery = choice == Choice::RecoveryFiles ? set.recovery
                                             : choice == Choice::Both
                                                 ? 1 + static_cast<int>(random() % set.recovery)
                                                 : 0;
                    // The bound on count matters little for RecoveryFiles, which offers at most
                    // set.recovery pieces. With 3 recovery files and count 4, all three are taken
                    // and the loop below adds one segment, so the refused case of that choice is a
                    // mixture too.
                    for (int i = 0; i < fromRecovery && static_cast<int>(lost.size()) < count; ++i)
                        lost.push_back(recoveryLost[i]);
                    // Fills up to count in shuffled order. For WithTheLast the last segment is
                    // already in the list and is passed over here; taken twice, it would leave
                    // fewer distinct pieces lost than count says.
                    for (const Lost& piece : segmentsLost) {
                        if (static_cast<int>(lost.size()) >= count)
                            break;
                        if (!(choice == Choice::WithTheLast && piece.number == segments))
                            lost.push_back(piece);
                    }
                    std::string named;
                    for (Lost& piece : lost) {
                        // Relies on Loss having exactly four enumerators numbered from 0; a fifth
                        // would never be drawn unless the 4 changes too.
                        piece.how = static_cast<Loss>(random() % 4);
                        named += std::string(1, piece.kind) + std::to_string(piece.number) + " ";
                    }
                    SCOPED_TRACE(named + (extra ? "(one more than can be rebuilt)" : ""));
                    // The trial number is the seed, so the trials work on different data, while
                    // the runs with extra 0 and 1 of one trial split the same bytes.
                    Split(set.size, set.recovery, static_cast<std::uint32_t>(trial));
                    for (const Lost& piece : lost)
                        Lose(piece);
                    // Taken after the damage, since a refused repair must leave the folder as it
                    // found it, lost pieces included.
                    const TreeSnapshot damaged = Snapshot(m_folder.Path());
                    const Outcome repair = RunCli({"repair", MainFile()});
                    if (extra == 0) {
                        EXPECT_EQ(repair.exitCode, 0) << repair;
                        ExpectAsWritten();
                    } else {
                        EXPECT_EQ(repair.exitCode, 1) << repair;
                        EXPECT_NE(repair.err.find(
                                      "The set cannot be repaired: " + std::to_string(lost.size()) +
                                      " of its files are lost"),
                                  std::string::npos)
                            << repair.err;
                        // Every lost piece must be named, whatever its kind. The text stops at "is
                        // " because the word that follows depends on how the piece was lost.
                        for (const Lost& piece : lost)
                            EXPECT_NE(
                                repair.err.find("'" + PathOf(piece.kind, piece.number) + "' is "),
                                std::string::npos)
                                << repair.err;
                        EXPECT_EQ(Snapshot(m_folder.Path()), damaged);
                    }
                    fs::remove_all(m_folder.Path());
                    fs::create_directory(m_folder.Path());
                }
            }
        }
    }
}

TEST_F(CliRepair, ARecoveryFileOfAnotherSetIsDamagedAndRebuilt) {
    // Both sets have the same size, names and number of recovery files and differ only in the
    // seed. The foreign file is thus undamaged in itself and looks right by name; it has to be
    // told apart by its content.
    Split(5000, 2, 1);
    const std::string theirs = ReadFile(PathOf('r', 1));
    fs::remove_all(m_folder.Path());
    fs::create_directory(m_folder.Path());
    Split(5000, 2, 2);
    WriteBytes(PathOf('r', 1), theirs);
    // With the foreign file this makes two pieces lost against two recovery files, so recovery
    // file 2 alone has to bring back segment 4. Using the foreign one as if it were whole would go
    // against the snapshot below.
    Lose({'s', 4});
    const Outcome check = RunCli({"check", MainFile()});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.out.find("recovery 1  " + PathOf('r', 1) + "  damaged\n"), std::string::npos)
        << check.out;
    const Outcome repair = RunCli({"repair", MainFile()});
    EXPECT_EQ(repair.exitCode, 0) << repair;
    ExpectAsWritten();
}

TEST_F(CliRepair, RefusesBeforeChangingAnything) {
    const struct {
        const char* what;
        // Takes the fixture as a parameter, so the lambdas need no capture. The expected errors
        // can be built from Base() up front because the folder is recreated under the same path
        // after each case.
        std::function<void(CliRepair&)> prepare;
        std::string error; // on standard error
    } cases[] = {
        {"more lost than the recovery files rebuild",
         [](CliRepair& t) {
             // The single recovery file is itself among the lost, so nothing remains to rebuild
             // segment 1 from.
             t.Split(5000, 1);
             t.Lose({'s', 1});
             t.Lose({'r', 1, Loss::Flipped});
         },
         "partwright-cli: '" + Base() +
             ".1.fss' is missing: it cannot be rebuilt\n"
             "partwright-cli: '" +
             Base() +
             ".1.fsr' is damaged: it cannot be rebuilt\n"
             "partwright-cli: The set cannot be repaired: 2 of its files are lost, and the "
             "recovery files rebuild none of them.\n"},
        {"three lost of one code of two, and one of the other",
         [](CliRepair& t) {
             // Segments alternate between the two codes, and each code can make good two losses
             // with the four recovery files. Segments 1, 3 and 5 fall in the same code, which is
             // one too many; segment 2 is alone in the other and could be rebuilt. Four losses
             // against four recovery files are still refused, and segment 2 is not written either.
             t.Split(300 * 1024, 4);
             for (const int k : {1, 2, 3, 5})
                 t.Lose({'s', k});
         },
         "partwright-cli: '" + Base() +
             ".1.fss' is missing: it cannot be rebuilt\n"
             "partwright-cli: '" +
             Base() +
             ".2.fss' is missing: it could be rebuilt\n"
             "partwright-cli: '" +
             Base() +
             ".3.fss' is missing: it cannot be rebuilt\n"
             "partwright-cli: '" +
             Base() +
             ".5.fss' is missing: it cannot be rebuilt\n"
             "partwright-cli: The set cannot be repaired: 4 of its files are lost, and the "
             "recovery files rebuild 1 of them.\n"},
        {"no recovery files",
         [](CliRepair& t) {
             // Splits by hand, because Split always asks for recovery files. The checksum list is
             // there, so the lack of recovery files is the only reason to refuse. m_written is not
             // filled on this path.
             WriteBytes(t.Base(), RandomBytes(3000, 1));
             ASSERT_EQ(RunCli({"split", "--checksums", "-s", "1", t.Base()}).exitCode, 0);
             fs::remove(t.Base());
             t.Lose({'s', 2});
         },
         "partwright-cli: The set cannot be repaired: it has no recovery files.\n"},
        {"no checksum list",
         [](CliRepair& t) {
             // One segment lost and one recovery file whole would be enough for a repair; only the
             // absence of the list stands in the way.
             t.Split(5000, 1);
             fs::remove(t.Base() + ".sha256sums");
             t.Lose({'s', 2});
         },
         "partwright-cli: The set cannot be repaired without its checksum list, which tells "
         "whole files from damaged ones.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare(*this);
        // Taken after prepare, so that it holds the damage and the comparison below shows only
        // what repair did.
        const TreeSnapshot before = Snapshot(m_folder.Path());
        const Outcome repair = RunCli({"repair", MainFile()});
        EXPECT_EQ(repair.exitCode, 1) << repair;
        // Compares the whole text, so the order counts as well: the pieces by number, then the
        // summary. Standard output must stay empty, with no sign of work begun.
        EXPECT_EQ(repair.err, c.error);
        EXPECT_EQ(repair.out, "");
        EXPECT_EQ(Snapshot(m_folder.Path()), before);
        fs::remove_all(m_folder.Path());
        fs::create_directory(m_folder.Path());
    }
}

// A segment 1 cut short makes every other size look wrong; the list says
// that only segment 1 is lost.
TEST_F(CliRepair, CheckTrustsTheListOverSizesJudgedByADamagedSegment1) {
    Split(3000, 1);
    // Segment 1 goes from 1024 to 512 bytes, while segment 2 keeps 1024 and segment 3 its 952. The
    // expected output names segment 1 alone, with the size found on disk.
    Lose({'s', 1, Loss::Truncated});
    const Outcome check = RunCli({"check", "--quiet", MainFile()});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(check.out, "1  " + PathOf('s', 1) +
                             "  damaged (512 bytes)\n"
                             "1 of 3 segments damaged.\n"
                             "The set can be repaired: partwright-cli repair rebuilds the file "
                             "lost.\n");
}

TEST_F(CliRepair, CheckSaysWhenTheSetCannotBeRepaired) {
    Split(5000, 1);
    Lose({'s', 2});
    // The flip keeps the size, hence "damaged (1024 bytes)" for a segment of the normal length.
    // Two losses against one recovery file are one too many, so neither can be rebuilt.
    Lose({'s', 3, Loss::Flipped});
    const Outcome check = RunCli({"check", "--quiet", MainFile()});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(check.out, "2  " + PathOf('s', 2) + "  missing\n" + "3  " + PathOf('s', 3) +
                             "  damaged (1024 bytes)\n"
                             "1 of 5 segments damaged.\n"
                             "1 of 5 segments missing.\n"
                             "The set cannot be repaired: 2 of its files are lost, and the "
                             "recovery files rebuild none of them.\n");
}

TEST_F(CliRepair, JoinRebuildsIntoTheFileAloneAndSaysSo) {
    const struct {
        const char* what;
        std::vector<Lost> lost;
    } cases[] = {
        {"the last segment missing, another damaged", {{'s', 6}, {'s', 2, Loss::Flipped}}},
        // Its size gives nothing away: the copy finds it, and the join goes again.
        {"one segment damaged in place", {{'s', 3, Loss::Flipped}}},
        {"segment 1 cut short", {{'s', 1, Loss::Truncated}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Split(6000, 2);
        std::string notes;
        for (const Lost& lost : c.lost)
            Lose(lost);
        // The notes are expected in order of segment number, while the first case lists segment 6
        // before 2. A copy is sorted because the cases are const.
        auto sorted = c.lost;
        std::sort(sorted.begin(), sorted.end(),
                  [](const Lost& a, const Lost& b) { return a.number < b.number; });
        for (const Lost& lost : sorted)
            notes += "partwright-cli: note: '" + PathOf('s', lost.number) + "' is " +
                     (lost.how == Loss::Removed ? "missing" : "damaged") +
                     ": its bytes were rebuilt from the recovery files into the joined file\n";
        // Taken before the out folder exists, which is why that folder has to go again before the
        // comparison at the end. The lost segments must still be lost then: join puts the rebuilt
        // bytes into its output and leaves the set alone.
        const TreeSnapshot before = Snapshot(m_folder.Path());
        fs::create_directory(m_folder / "out");
        const Outcome join = RunCli({"join", "-C", m_folder / "out", MainFile()});
        EXPECT_EQ(join.exitCode, 0) << join;
        // Compares with the bytes in memory, as Split has deleted the source file.
        EXPECT_EQ(ReadBytes(m_folder / "out/data.bin"), m_bytes);
        EXPECT_EQ(join.err, notes);
        EXPECT_EQ(join.out, "Complete!\n");
        fs::remove_all(m_folder / "out");
        EXPECT_EQ(Snapshot(m_folder.Path()), before);
        fs::remove_all(m_folder.Path());
        fs::create_directory(m_folder.Path());
    }
}

TEST_F(CliRepair, JoinOfMoreLostThanCanBeRebuiltRefusesAsAnyJoin) {
    Split(6000, 1);
    Lose({'s', 3});
    // Losing the only recovery file leaves segment 3 beyond rebuilding.
    Lose({'r', 1});
    const TreeSnapshot before = Snapshot(m_folder.Path());
    const Outcome join = RunCli({"join", MainFile()});
    // The exit code is 2 here, where repair and check give 1. The message is about the segment
    // that cannot be opened and does not mention recovery; only its start is compared, so more
    // text may follow.
    EXPECT_EQ(join.exitCode, 2) << join;
    EXPECT_TRUE(
        join.err.starts_with("partwright-cli: Cannot open file \"" + PathOf('s', 3) + "\".\n"))
        << join.err;
    // Also shows that no partly joined data.bin is left beside the set.
    EXPECT_EQ(Snapshot(m_folder.Path()), before);
}

} // namespace
} // namespace partwright::testing
