/*
 * Tests the path of a checksum list from hashing to removal: SHA-256 itself, hashing of files,
 * reading a list line by line, writing one, and judging what already lies at the list's name. The
 * tests build lists as text from numbered digests, where 0 stands for the main file and k for
 * segment k, so that a digest read back tells which line it was taken from. ChecksumListReader and
 * ReadChecksumList are lenient about lines they cannot use, whereas LookAtList calls a list ours
 * under stricter conditions, because RemoveOldChecksumList deletes what is ours.
 */
#include "Fixtures.h"
#include "format/ChecksumListAtName.h"
#include "format/ChecksumListReader.h"
#include "format/ChecksumListWriter.h"
#include "hashing/FileHash.h"
#include "sha256/Sha256.h"

#include <partwright/ChecksumListName.h>
#include <partwright/MainFile.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace partwright {
namespace {

using testing::Descriptor;
using testing::TempFolderTest;

// A digest that shows which line it came from.
Digest DigestNumbered(int number) {
    // Hashing the number's decimal text gives the same digest at each call, so expected values can
    // be computed anew instead of being stored.
    return Sha256Of(std::to_string(number));
}

// The list a split of data.bin into count segments writes.
std::string GoodList(int count) {
    // Segments count from 1 and the main file's line comes last with digest 0. A count of 0 leaves
    // that one line alone.
    std::string text;
    for (int k = 1; k <= count; ++k)
        text += ChecksumLine(DigestNumbered(k), "data.bin." + std::to_string(k) + ".fss");
    return text + ChecksumLine(DigestNumbered(0), "data.bin.fsm");
}

// For lines put together by hand, in forms that ChecksumLine does not write.
std::string HexOf(int number) {
    return HexDigest(DigestNumbered(number));
}

TEST(Sha256, KnownDigests) {
    // The 56-byte message matters for the padding: with the marker byte and the 8-byte length it
    // needs 65 bytes, one more than a SHA-256 block, so a second block must be processed. The
    // million letters cover many blocks.
    const struct {
        std::string bytes;
        const char* hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexDigest(Sha256Of(c.bytes)), c.hex) << c.bytes.size() << " bytes";
        // The same bytes in pieces must give the same digest. 4099 is 64 * 64 + 3, so the pieces
        // end at shifting places inside the 64-byte blocks and leave a remainder to carry over.
        // The empty text makes no Add call at all, and Finish must still give the digest of
        // nothing.
        Sha256 byPieces;
        for (std::size_t at = 0; at < c.bytes.size(); at += 4099)
            byPieces.Add(std::string_view(c.bytes).substr(at, 4099));
        EXPECT_EQ(HexDigest(byPieces.Finish()), c.hex) << c.bytes.size() << " bytes in pieces";
    }
}

TEST(Sha256, ParsesOnlyWhatItWrites) {
    const std::string good = HexOf(7);
    EXPECT_EQ(ParseHexDigest(good), DigestNumbered(7));
    std::string upper = good;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Upper case is refused here although the list reader takes it in a line. The texts that start
    // with "g" or a blank keep the length of 64, so it is the character check that must refuse
    // them, not the length check.
    for (const std::string& bad : {upper, good.substr(1), good + "0", "g" + good.substr(1),
                                   " " + good.substr(1), std::string()})
        EXPECT_FALSE(ParseHexDigest(bad)) << bad;
}

class FileHashTest : public TempFolderTest {};

TEST_F(FileHashTest, HashesTheWholeFileThroughItsBuffer) {
    // Around the buffer's 128 KiB: a read that fills it, one more byte.
    for (const std::size_t size : {0u, 1u, 131072u, 131073u, 400000u}) {
        // The empty file must hash without an error and report size 0. 400000 bytes are three full
        // buffers and 6784 bytes more, so a short last read follows full ones.
        const std::string bytes = Pattern(size);
        Write(Path("file"), bytes);
        const auto hashed = HashFile(AT_FDCWD, Path("file"));
        ASSERT_TRUE(hashed) << hashed.error().Text();
        EXPECT_EQ(hashed->digest, Sha256Of(bytes)) << size;
        EXPECT_EQ(hashed->size, static_cast<std::int64_t>(size));
    }
}

TEST_F(FileHashTest, SaysWhyAFileCannotBeHashed) {
    ASSERT_EQ(::mkdir(Path("folder").c_str(), 0755), 0);
    // The system's own error must reach the caller. Linux lets a folder be opened read-only, so a
    // successful open alone does not prove that there is a file to hash.
    EXPECT_TRUE(HashFile(AT_FDCWD, Path("missing")).error() == Cause::System(ENOENT));
    EXPECT_TRUE(HashFile(AT_FDCWD, Path("folder")).error() == Cause::System(EISDIR));
}

// What a damage says is wrong; empty for none.
std::string ProblemText(const std::optional<ChecksumListDamage>& damage) {
    return damage ? damage->Problem() : std::string();
}

// The text lies under the plain name "list", not under the name a split would give it: the reader
// gets a descriptor and the set's base name, and does not depend on where the list is kept.
class ChecksumListReadTest : public TempFolderTest {
protected:
    // What the reader finds wrong with text as the list of data.bin.
    std::string ProblemOf(const std::string& text, std::optional<std::int32_t> count) {
        Write(Path("list"), text);
        // Opened anew for each text, so that reading starts at offset 0.
        const Descriptor list(::open(Path("list").c_str(), O_RDONLY | O_CLOEXEC));
        // The count is the number of segments the main file tells; nullopt means that it is not
        // known and cannot be compared.
        return ProblemText(DamageOfChecksumList(list.Get(), "data.bin", count));
    }
};

TEST_F(ChecksumListReadTest, AcceptsTheListsASplitWrites) {
    // With no segments listed, a negative count is accepted just as 0 is. The 5000 segments make a
    // list of roughly 400 KB.
    const struct {
        int listed;
        std::optional<std::int32_t> count;
    } cases[] = {{3, 3},
                 {1, 1},
                 {0, 0},
                 {0, -5},
                 {3, std::nullopt},
                 {0, std::nullopt},
                 // Thousands of lines, read in pieces of the file.
                 {5000, 5000}};
    for (const auto& c : cases)
        EXPECT_EQ(ProblemOf(GoodList(c.listed), c.count), "") << c.listed;
}

TEST_F(ChecksumListReadTest, GivesEachSegmentsDigestInTurn) {
    Write(Path("list"), GoodList(3));
    const Descriptor list(::open(Path("list").c_str(), O_RDONLY | O_CLOEXEC));
    // LineDigest belongs to the line that the latest Next returned, so it must be read before Next
    // is called again. SegmentsRead already includes that line.
    ChecksumListReader reader(list.Get(), "data.bin", 3);
    using Line = ChecksumListReader::Line;
    for (int k = 1; k <= 3; ++k) {
        ASSERT_EQ(reader.Next(), Line::Segment);
        EXPECT_EQ(reader.SegmentsRead(), k);
        EXPECT_EQ(reader.LineDigest(), DigestNumbered(k));
    }
    ASSERT_EQ(reader.Next(), Line::MainFile);
    EXPECT_EQ(reader.LineDigest(), DigestNumbered(0));
    // End is asked for explicitly: the main file's line does not finish the reading by itself,
    // since a line after it would be damage.
    EXPECT_EQ(reader.Next(), Line::End);
}

// The recovery files' lines stand between the last segment's and the main
// file's, numbered in turn.
TEST_F(ChecksumListReadTest, TakesTheRecoveryFilesAfterTheSegments) {
    const std::string segments = ChecksumLine(DigestNumbered(1), "data.bin.1.fss") +
                                 ChecksumLine(DigestNumbered(2), "data.bin.2.fss");
    // Digests 7 and 8 differ from those of the segments and the main file, so a recovery line
    // mistaken for another kind shows; the loop below expects 6 + k for recovery file k.
    const std::string recovery = ChecksumLine(DigestNumbered(7), "data.bin.1.fsr") +
                                 ChecksumLine(DigestNumbered(8), "data.bin.2.fsr");
    const std::string mainFile = ChecksumLine(DigestNumbered(0), "data.bin.fsm");
    Write(Path("list"), segments + recovery + mainFile);
    {
        const Descriptor list(::open(Path("list").c_str(), O_RDONLY | O_CLOEXEC));
        // The count of 2 covers segments alone. The two recovery lines do not add to it.
        ChecksumListReader reader(list.Get(), "data.bin", 2);
        using Line = ChecksumListReader::Line;
        ASSERT_EQ(reader.Next(), Line::Segment);
        ASSERT_EQ(reader.Next(), Line::Segment);
        for (int k = 1; k <= 2; ++k) {
            ASSERT_EQ(reader.Next(), Line::Recovery) << ProblemText(reader.Damage());
            EXPECT_EQ(reader.RecoveryFilesRead(), k);
            EXPECT_EQ(reader.LineDigest(), DigestNumbered(6 + k));
        }
        EXPECT_EQ(reader.Next(), Line::MainFile);
        EXPECT_EQ(reader.Next(), Line::End);
    }
    std::string problem;
    // The file "list" lies in the same folder, yet it is not at the list's name, so nothing is
    // found there. Once the same text is written under ChecksumListName, it is recognised as ours,
    // recovery lines included.
    EXPECT_EQ(LookAtList(Place(Path("data.bin")), problem), ListAtName::None);
    Write(ChecksumListName(Path("data.bin")), segments + recovery + mainFile);
    EXPECT_EQ(LookAtList(Place(Path("data.bin")), problem), ListAtName::Ours) << problem;

    const std::string first = ChecksumLine(DigestNumbered(7), "data.bin.1.fsr");
    // The count decides how a misplaced line is described. With 2 known, a recovery line after
    // segment 1 stands where segment 2 belongs; without a count, the first recovery line ends the
    // segments, and a later segment line is the one at fault.
    const struct {
        const char* what;
        std::string text;
        std::optional<std::int32_t> count;
        std::string problem;
    } cases[] = {
        {"no main file's count", segments + recovery + mainFile, std::nullopt, ""},
        {"before the last segment", ChecksumLine(DigestNumbered(1), "data.bin.1.fss") + first, 2,
         "line 2 names recovery file 1 where \"data.bin.2.fss\" belongs"},
        {"a segment after them",
         segments + first + ChecksumLine(DigestNumbered(3), "data.bin.3.fss"), std::nullopt,
         "line 4 names a segment after the recovery files"},
        {"a duplicate", segments + first + first, 2, "line 4 names recovery file 1 a second time"},
        {"one left out", segments + ChecksumLine(DigestNumbered(8), "data.bin.2.fsr"), 2,
         "line 3 names recovery file 2 where \"data.bin.1.fsr\" belongs"},
        {"after the main file's", segments + mainFile + first, 2,
         "line 4 follows the main file's line"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProblemOf(c.text, c.count), c.problem) << c.what;
}

// Every form of line that sha256sum -c reads (GNU coreutils 9.1, tried with
// the tool itself) gives the set's digests; lines that name no file of the
// set are passed over, as sha256sum passes over what it cannot read.
TEST_F(ChecksumListReadTest, TakesEveryLineAsSha256sumReadsIt) {
    const auto hex = [](int k) { return HexOf(k); };
    const auto upper = [](std::string text) {
        for (char& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    // The list of three segments and the main file with each line made by line.
    const auto listOf = [](const std::function<std::string(int, std::string)>& line) {
        // The function gets the number of the digest and the file name: 1 to 3 for the segments, 0
        // for the main file.
        std::string text;
        for (int k = 1; k <= 3; ++k)
            text += line(k, "data.bin." + std::to_string(k) + ".fss");
        return text + line(0, "data.bin.fsm");
    };
    // In the case with foreign lines, those that must be passed over carry digest 9. If
    // "data.bin.02.fss" or "../data.bin.3.fss" were taken for a segment, the digest compared below
    // would be wrong even though the order of lines looked right.
    const struct {
        const char* what;
        std::string text;
        // False where the list stops after its last segment; the reader must then go straight to
        // End without calling that damage.
        bool mainFileLine = true;
    } cases[] = {
        {"as a split writes it", GoodList(3)},
        {"CR LF line ends",
         listOf([&](int k, std::string name) { return hex(k) + "  " + name + "\r\n"; })},
        {"binary mode",
         listOf([&](int k, std::string name) { return hex(k) + " *" + name + "\n"; })},
        {"upper-case digits",
         listOf([&](int k, std::string name) { return upper(hex(k)) + "  " + name + "\n"; })},
        {"tagged lines", listOf([&](int k, std::string name) {
             return "SHA256 (" + name + ") = " + hex(k) + "\n";
         })},
        {"tagged lines without blanks",
         listOf([&](int k, std::string name) { return "SHA256(" + name + ")=" + hex(k) + "\n"; })},
        {"one blank in every line",
         listOf([&](int k, std::string name) { return hex(k) + " " + name + "\n"; })},
        {"a tab for the blank",
         listOf([&](int k, std::string name) { return hex(k) + "\t" + name + "\n"; })},
        {"blanks and tabs in front",
         listOf([&](int k, std::string name) { return " \t" + hex(k) + "  " + name + "\n"; })},
        {"a backslash in front, nothing escaped",
         listOf([&](int k, std::string name) { return "\\" + hex(k) + "  " + name + "\n"; })},
        {"the list's own folder named",
         listOf([&](int k, std::string name) { return hex(k) + "  ./" + name + "\n"; })},
        {"the last line without its line end", GoodList(3).substr(0, GoodList(3).size() - 1)},
        {"a NUL after a name, where the name ends", listOf([&](int k, std::string name) {
             // The NUL is added as a string of length 1, since inside a literal it would end the
             // text and drop "junk".
             return hex(k) + "  " + name + std::string(1, '\0') + "junk\n";
         })},
        {"comments, blank lines and lines of other files among them",
         "# made by hand\n\n\r\n" + ChecksumLine(DigestNumbered(9), "data.bin") +
             ChecksumLine(DigestNumbered(1), "data.bin.1.fss") + "notes\n" +
             ChecksumLine(DigestNumbered(9), "other.bin.2.fss") + std::string(5000, 'x') + "\n" +
             ChecksumLine(DigestNumbered(2), "data.bin.2.fss") +
             ChecksumLine(DigestNumbered(9), "data.bin.02.fss") +
             ChecksumLine(DigestNumbered(9), "../data.bin.3.fss") +
             ChecksumLine(DigestNumbered(3), "data.bin.3.fss") +
             ChecksumLine(DigestNumbered(0), "data.bin.fsm") + "trailing words"},
        {"no line for the main file",
         ChecksumLine(DigestNumbered(1), "data.bin.1.fss") +
             ChecksumLine(DigestNumbered(2), "data.bin.2.fss") +
             ChecksumLine(DigestNumbered(3), "data.bin.3.fss"),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(Path("list"), c.text);
        const Descriptor list(::open(Path("list").c_str(), O_RDONLY | O_CLOEXEC));
        // The count of 3 lets the reader notice a segment line that it failed to read: the next
        // segment's line would then be out of turn, and the assertion shows that damage.
        ChecksumListReader reader(list.Get(), "data.bin", 3);
        using Line = ChecksumListReader::Line;
        for (int k = 1; k <= 3; ++k) {
            ASSERT_EQ(reader.Next(), Line::Segment) << ProblemText(reader.Damage());
            EXPECT_EQ(reader.LineDigest(), DigestNumbered(k));
        }
        if (c.mainFileLine) {
            ASSERT_EQ(reader.Next(), Line::MainFile) << ProblemText(reader.Damage());
            EXPECT_EQ(reader.LineDigest(), DigestNumbered(0));
        }
        EXPECT_EQ(reader.Next(), Line::End) << ProblemText(reader.Damage());
    }
}

// A line of one form fixes the list's: sha256sum takes no list that mixes
// one blank and two, so that a name with a blank in front cannot pass for
// another; a line it cannot read is passed over like any other.
TEST_F(ChecksumListReadTest, OneBlankAndTwoDoNotMix) {
    // The first line has two blanks, so the second, with one, is passed over. That leaves the list
    // without a line for the main file, which is no damage.
    EXPECT_EQ(ProblemOf(HexOf(1) + "  data.bin.1.fss\n" + HexOf(0) + " data.bin.fsm\n", 1), "");
    // After a line with one blank, the rest of a line is the name: here "*data.bin.fsm", which is
    // no file of the set.
    EXPECT_EQ(ProblemOf(HexOf(1) + " data.bin.1.fss\n" + HexOf(0) + " *data.bin.fsm\n", 1), "");
    Write(Path("list"), HexOf(1) + " data.bin.1.fss\n" + HexOf(0) + "  data.bin.fsm\n");
    const Descriptor list(::open(Path("list").c_str(), O_RDONLY | O_CLOEXEC));
    const ListReading reading = ReadChecksumList(list.Get(), "data.bin", 1);
    EXPECT_EQ(ProblemText(reading.damage), "");
    EXPECT_FALSE(reading.mainFile) << "\" data.bin.fsm\" is another name";
    // Lines count from 1, so this is the main file's line, the first that gave nothing.
    EXPECT_EQ(reading.firstPassedOver, 2);
}

// A list that names a file of the set is the set's list, and must verify
// each segment: what is wrong with it is said.
TEST_F(ChecksumListReadTest, NamesWhatIsWrongWithADamagedList) {
    const std::string good = GoodList(3);
    const std::string line2 = ChecksumLine(DigestNumbered(2), "data.bin.2.fss");
    const auto replaceLine2 = [&](const std::string& by) {
        std::string text = good;
        return text.replace(text.find(line2), line2.size(), by);
    };
    const std::string hex = HexOf(2);
    // Line 2 passed over: segment 2 has no line.
    const std::string noLine2 = "line 3 names \"data.bin.3.fss\" where \"data.bin.2.fss\" belongs";
    const struct {
        const char* what;
        std::string text;
        std::optional<std::int32_t> count;
        std::string problem;
    } cases[] = {
        {"cut inside a line", good.substr(0, good.find(line2) + 20), 3,
         "it lists 1 segment, the main file 3"},
        {"cut after a line", good.substr(0, good.find(line2) + line2.size()), 3,
         "it lists 2 segments, the main file 3"},
        {"a huge line", replaceLine2(std::string(5000, 'a') + "\n"), 3, noLine2},
        {"a NUL in the digest",
         replaceLine2(hex.substr(0, 9) + '\0' + hex.substr(10) + "  data.bin.2.fss\n"), 3, noLine2},
        {"two carriage returns", replaceLine2(hex + "  data.bin.2.fss\r\r\n"), 3, noLine2},
        {"63 digits", replaceLine2(hex.substr(1) + "  data.bin.2.fss\n"), 3, noLine2},
        {"65 digits", replaceLine2(hex + "0  data.bin.2.fss\n"), 3, noLine2},
        {"not hex", replaceLine2("z" + hex.substr(1) + "  data.bin.2.fss\n"), 3, noLine2},
        {"an escape sha256sum refuses", replaceLine2("\\" + hex + "  data.bin\\.2.fss\n"), 3,
         noLine2},
        {"a blank line", replaceLine2("\n"), 3, noLine2},
        {"one blank after lines of two", replaceLine2(hex + " data.bin.2.fss\n"), 3, noLine2},
        {"a blank after the name", replaceLine2(hex + "  data.bin.2.fss \n"), 3, noLine2},
        {"the folder above", replaceLine2(hex + "  ../data.bin.2.fss\n"), 3, noLine2},
        {"a folder below", replaceLine2(hex + "  sub/data.bin.2.fss\n"), 3, noLine2},
        {"dot dot", replaceLine2(hex + "  ..\n"), 3, noLine2},
        {"another set", replaceLine2(hex + "  other.bin.2.fss\n"), 3, noLine2},
        {"a leading zero", replaceLine2(hex + "  data.bin.02.fss\n"), 3, noLine2},
        {"a control character", replaceLine2(hex + "  data.bin\x1b.2.fss\n"), 3, noLine2},
        {"a duplicate", replaceLine2(hex + "  data.bin.1.fss\n"), 3,
         "line 2 names segment 1 a second time"},
        {"segments 2 and 3 swapped", replaceLine2(hex + "  data.bin.3.fss\n"), 3,
         "line 2 names \"data.bin.3.fss\" where \"data.bin.2.fss\" belongs"},
        {"the main file's line too early", replaceLine2(hex + "  data.bin.fsm\n"), 3,
         "it lists 1 segment, the main file 3"},
        {"fewer segments than counted", good, 4, "it lists 3 segments, the main file 4"},
        {"one segment of two", GoodList(1), 2, "it lists 1 segment, the main file 2"},
        {"more segments than counted", good, 2, "it lists more than the main file's 2 segments"},
        {"a line after the main file's", good + line2, 3, "line 5 follows the main file's line"},
        {"the main file's line first", ChecksumLine(DigestNumbered(0), "data.bin.fsm") + good,
         std::nullopt, "line 2 follows the main file's line"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProblemOf(c.text, c.count), c.problem) << c.what;
}

// A file of the list's name that names none of the set's files is someone's
// own (notes, the sums of the source itself): not the set's list.
TEST_F(ChecksumListReadTest, AListThatNamesNoneOfTheSetsFilesIsNotItsList) {
    // Renames the set throughout, giving a well-formed list that belongs to other files. The loop
    // ends because "x.bin" does not contain the 8 characters searched for.
    std::string otherSet = GoodList(3);
    for (std::size_t at; (at = otherSet.find("data.bin")) != std::string::npos;)
        otherSet.replace(at, 8, "x.bin");
    // None of these counts as naming the set: the line for "data.bin" is about the source itself,
    // and the SHA1 line names a segment but has another algorithm's tag and 40 digits. The 3 MiB
    // text has no line end at all.
    for (const std::string& text :
         {std::string(), std::string("my notes\n"), std::string(3 << 20, 'x'),
          ChecksumLine(DigestNumbered(1), "data.bin"), otherSet,
          "SHA1 (data.bin.1.fss) = " + HexOf(1).substr(0, 40) + "\n"}) {
        // Shortened so that a failure does not print the 3 MiB text.
        SCOPED_TRACE(text.substr(0, 80));
        Write(Path("list"), text);
        const Descriptor list(::open(Path("list").c_str(), O_RDONLY | O_CLOEXEC));
        const ListReading reading = ReadChecksumList(list.Get(), "data.bin", 3);
        // ReadChecksumList reports the absence through namesTheSet and leaves damage empty, so a
        // caller must look at both. DamageOfChecksumList turns the same finding into a problem
        // text.
        EXPECT_FALSE(reading.namesTheSet);
        EXPECT_EQ(ProblemText(reading.damage), "");
        EXPECT_EQ(ProblemOf(text, 3), "no line names one of the set's files");
    }
}

class ChecksumListWriteTest : public TempFolderTest {};

TEST_F(ChecksumListWriteTest, WritesTheLinesInOrderUnderItsNameOnlyAtTheEnd) {
    const std::string base = Path("data.bin");
    {
        const Place place(base);
        // AddSegment gets a digest without a number: the writer counts the segments itself, so
        // they must be added in order, and the main file after them.
        ChecksumListWriter writer(place);
        for (int k = 1; k <= 3; ++k)
            writer.AddSegment(DigestNumbered(k));
        writer.AddMainFile(DigestNumbered(0));
        // Not even a temporary name may show in the folder while the list is being written.
        EXPECT_EQ(Names(), std::vector<std::string>{}) << "no name before the commit";
        writer.Commit(false);
    }
    // Checked after the block, so the committed list must also outlive its writer and place.
    EXPECT_EQ(Names(), std::vector<std::string>{"data.bin.sha256sums"});
    EXPECT_EQ(Read(ChecksumListName(base)), GoodList(3));
    // Two blanks separate digest and name, and the blank inside the name is kept as it is.
    EXPECT_EQ(ChecksumLine(DigestNumbered(1), "a b"), HexOf(1) + "  a b\n");
}

TEST_F(ChecksumListWriteTest, AWriterNotCommittedLeavesNothing) {
    {
        const Place place(Path("data.bin"));
        ChecksumListWriter writer(place);
        // The writer holds a line when the block ends, so its destruction has to drop real
        // content, not just an empty list.
        writer.AddSegment(DigestNumbered(1));
    }
    EXPECT_EQ(Names(), std::vector<std::string>{});
}

class OldChecksumListTest : public TempFolderTest {};

TEST_F(OldChecksumListTest, OnlyAListOfOursIsRemoved) {
    const std::string base = Path("data.bin");
    const std::string list = ChecksumListName(base);
    // LookAtList asks for more than the reader does. A comment line or a missing main file's line
    // is no damage when a list is read, but here it makes the list foreign, so that a file someone
    // has edited is kept. CR LF line ends alone do not.
    const struct {
        const char* what;
        // Puts the case's content at the list's name. It runs in the loop below, after the
        // previous case has been cleared away.
        std::function<void()> lay;
        ListAtName expected;
        std::string problem;
    } cases[] = {
        {"nothing", [] {}, ListAtName::None, ""},
        {"a list of any count", [&] { Write(list, GoodList(7)); }, ListAtName::Ours, ""},
        {"other lines", [&] { Write(list, "my notes\n"); }, ListAtName::Foreign,
         "no line names one of the set's files"},
        {"other names", [&] { Write(list, ChecksumLine(DigestNumbered(1), "x.1.fss")); },
         ListAtName::Foreign, "no line names one of the set's files"},
        {"a list of ours with CR LF line ends",
         [&] {
             std::string text = GoodList(2);
             // Stepping by 2 passes the inserted "\r" and the "\n" it was put before; with a
             // smaller step, the same line end would be found again without end.
             for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
                 text.insert(at, "\r");
             Write(list, text);
         },
         ListAtName::Ours, ""},
        {"a list with a line of someone's own", [&] { Write(list, "# mine\n" + GoodList(2)); },
         ListAtName::Foreign, "line 1 names no file of the set"},
        {"a list without the main file's line",
         [&] { Write(list, ChecksumLine(DigestNumbered(1), "data.bin.1.fss")); },
         ListAtName::Foreign, "it has no line for the main file"},
        {"a damaged list of the set",
         [&] { Write(list, ChecksumLine(DigestNumbered(2), "data.bin.2.fss")); },
         ListAtName::Foreign, "line 1 names \"data.bin.2.fss\" where \"data.bin.1.fss\" belongs"},
        {"a link to a list",
         [&] {
             // The target is a good list, so the link itself is the one reason to refuse it.
             Write(Path("elsewhere"), GoodList(1));
             ASSERT_EQ(::symlink("elsewhere", list.c_str()), 0);
         },
         ListAtName::Foreign, "it is a symbolic link"},
        {"a folder", [&] { ASSERT_EQ(::mkdir(list.c_str(), 0755), 0); }, ListAtName::Foreign,
         "it is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears whatever the last case left, file, link or folder, and does nothing if the name
        // is free. A link is removed without its target, so "elsewhere" stays for the last case.
        std::filesystem::remove_all(list);
        c.lay();
        // Taken after the case is laid out, to compare with the folder after the removal.
        const auto before = testing::Snapshot(Folder());
        const Place place(base);
        std::string problem;
        EXPECT_EQ(LookAtList(place, problem), c.expected);
        EXPECT_EQ(problem, c.problem);
        // Called whatever the verdict was, since it must decide for itself: a list of ours goes, a
        // foreign file stays, and a free name is no error.
        RemoveOldChecksumList(place);
        EXPECT_EQ(testing::Exists(list), c.expected == ListAtName::Foreign);
        if (c.expected == ListAtName::Foreign) {
            // Existence alone would miss a file that was emptied or rewritten, so the folder as a
            // whole is compared, the link's target included.
            EXPECT_EQ(testing::Snapshot(Folder()), before);
        }
    }
}

} // namespace
} // namespace partwright
