#include "ChecksumList.h"

#include "FileHash.h"
#include "Fixtures.h"
#include "Sha256.h"

#include <partwright/ChecksumList.h>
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
    return Sha256Of(std::to_string(number));
}

// The list a split of data.bin into count segments writes.
std::string GoodList(int count) {
    std::string text;
    for (int k = 1; k <= count; ++k)
        text += ChecksumLine(DigestNumbered(k), "data.bin." + std::to_string(k) + ".fss");
    return text + ChecksumLine(DigestNumbered(0), "data.bin.fsm");
}

std::string HexOf(int number) {
    return HexDigest(DigestNumbered(number));
}

TEST(Sha256, KnownDigests) {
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
    for (const std::string& bad : {upper, good.substr(1), good + "0", "g" + good.substr(1),
                                   " " + good.substr(1), std::string()})
        EXPECT_FALSE(ParseHexDigest(bad)) << bad;
}

class FileHashTest : public TempFolderTest {};

TEST_F(FileHashTest, HashesTheWholeFileThroughItsBuffer) {
    // Around the buffer's 128 KiB: a read that fills it, one more byte.
    for (const std::size_t size : {0u, 1u, 131072u, 131073u, 400000u}) {
        const std::string bytes = Pattern(size);
        Write(Path("file"), bytes);
        const HashedFile hashed = HashFile(AT_FDCWD, Path("file"));
        ASSERT_TRUE(hashed) << hashed.cause.Text();
        EXPECT_EQ(hashed.digest, Sha256Of(bytes)) << size;
        EXPECT_EQ(hashed.size, static_cast<std::int64_t>(size));
    }
}

TEST_F(FileHashTest, SaysWhyAFileCannotBeHashed) {
    ASSERT_EQ(::mkdir(Path("folder").c_str(), 0755), 0);
    EXPECT_TRUE(HashFile(AT_FDCWD, Path("missing")).cause == Cause::System(ENOENT));
    EXPECT_TRUE(HashFile(AT_FDCWD, Path("folder")).cause == Cause::System(EISDIR));
}

class ChecksumListReadTest : public TempFolderTest {
protected:
    // What the reader finds wrong with text as the list of data.bin.
    std::string ProblemOf(const std::string& text, std::optional<std::int32_t> count) {
        Write(Path("list"), text);
        const Descriptor list(::open(Path("list").c_str(), O_RDONLY | O_CLOEXEC));
        return ChecksumListProblem(list.Get(), "data.bin", count);
    }
};

TEST_F(ChecksumListReadTest, AcceptsTheListsASplitWrites) {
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
    ChecksumListReader reader(list.Get(), "data.bin", 3);
    using Line = ChecksumListReader::Line;
    for (int k = 1; k <= 3; ++k) {
        ASSERT_EQ(reader.Next(), Line::Segment);
        EXPECT_EQ(reader.SegmentsRead(), k);
        EXPECT_EQ(reader.LineDigest(), DigestNumbered(k));
    }
    ASSERT_EQ(reader.Next(), Line::MainFile);
    EXPECT_EQ(reader.LineDigest(), DigestNumbered(0));
    EXPECT_EQ(reader.Next(), Line::End);
}

TEST_F(ChecksumListReadTest, NamesWhatIsWrongWithADamagedList) {
    const std::string good = GoodList(3);
    const std::string line2 = ChecksumLine(DigestNumbered(2), "data.bin.2.fss");
    const auto replaceLine2 = [&](const std::string& by) {
        std::string text = good;
        return text.replace(text.find(line2), line2.size(), by);
    };
    const std::string hex = HexOf(2);
    std::string upper = hex;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const struct {
        const char* what;
        std::string text;
        std::optional<std::int32_t> count;
        std::string problem;
    } cases[] = {
        {"empty", "", 3, "it is empty"},
        {"empty, any count", "", std::nullopt, "it is empty"},
        {"cut inside a line", good.substr(0, good.size() - 5), 3, "its last line has no line end"},
        {"cut after a line", good.substr(0, good.find(line2) + line2.size()), 3,
         "it has no line for the main file"},
        {"a huge line", replaceLine2(std::string(5000, 'a') + "\n"), 3,
         "line 2 is longer than a checksum line can be"},
        {"megabytes without a line end", std::string(3 << 20, 'x'), std::nullopt,
         "line 1 is longer than a checksum line can be"},
        {"a NUL", replaceLine2(hex + "  data.bin.2.fss" + std::string(1, '\0') + "\n"), 3,
         "line 2 holds a NUL byte"},
        {"CR LF line ends", hex + "  data.bin.1.fss\r\n", 3, "line 1 holds a carriage return"},
        {"upper-case hex", replaceLine2(upper + "  data.bin.2.fss\n"), 3,
         "line 2 does not begin with 64 lower-case hexadecimal digits"},
        {"63 digits", replaceLine2(hex.substr(1) + "  data.bin.2.fss\n"), 3,
         "line 2 does not begin with 64 lower-case hexadecimal digits"},
        {"not hex", replaceLine2("z" + hex.substr(1) + "  data.bin.2.fss\n"), 3,
         "line 2 does not begin with 64 lower-case hexadecimal digits"},
        {"an escaped name", replaceLine2("\\" + hex + "  data.bin.2.fss\n"), 3,
         "line 2 does not begin with 64 lower-case hexadecimal digits"},
        {"a blank line", replaceLine2("\n"), 3,
         "line 2 does not begin with 64 lower-case hexadecimal digits"},
        {"binary mode", replaceLine2(hex + " *data.bin.2.fss\n"), 3,
         "line 2 has no two blanks after its checksum"},
        {"one blank", replaceLine2(hex + " data.bin.2.fss\n"), 3,
         "line 2 has no two blanks after its checksum"},
        {"the folder above", replaceLine2(hex + "  ../data.bin.2.fss\n"), 3,
         "line 2 names a file in another folder"},
        {"a folder below", replaceLine2(hex + "  sub/data.bin.2.fss\n"), 3,
         "line 2 names a file in another folder"},
        {"dot dot", replaceLine2(hex + "  ..\n"), 3, "line 2 names a file in another folder"},
        {"a duplicate", replaceLine2(hex + "  data.bin.1.fss\n"), 3,
         "line 2 names segment 1 a second time"},
        {"segments 2 and 3 swapped", replaceLine2(hex + "  data.bin.3.fss\n"), 3,
         "line 2 names \"data.bin.3.fss\" where \"data.bin.2.fss\" belongs"},
        {"another set", replaceLine2(hex + "  other.bin.2.fss\n"), 3,
         "line 2 names \"other.bin.2.fss\" where \"data.bin.2.fss\" belongs"},
        {"a leading zero", replaceLine2(hex + "  data.bin.02.fss\n"), 3,
         "line 2 names \"data.bin.02.fss\" where \"data.bin.2.fss\" belongs"},
        {"a control character", replaceLine2(hex + "  data.bin\x1b.2.fss\n"), 3,
         "line 2 names another file where \"data.bin.2.fss\" belongs"},
        {"another main file", GoodList(3).replace(GoodList(3).rfind("data.bin.fsm"), 12, "x.fsm"),
         3, "line 4 names \"x.fsm\" where \"data.bin.fsm\" belongs"},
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

class ChecksumListWriteTest : public TempFolderTest {};

TEST_F(ChecksumListWriteTest, WritesTheLinesInOrderUnderItsNameOnlyAtTheEnd) {
    const std::string base = Path("data.bin");
    {
        ChecksumListWriter writer(base);
        for (int k = 1; k <= 3; ++k)
            writer.AddSegment(DigestNumbered(k));
        writer.AddMainFile(DigestNumbered(0));
        EXPECT_EQ(Names(), std::vector<std::string>{}) << "no name before the commit";
        writer.Commit(false);
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"data.bin.sha256sums"});
    EXPECT_EQ(Read(ChecksumListName(base)), GoodList(3));
    EXPECT_EQ(ChecksumLine(DigestNumbered(1), "a b"), HexOf(1) + "  a b\n");
}

TEST_F(ChecksumListWriteTest, AWriterNotCommittedLeavesNothing) {
    {
        ChecksumListWriter writer(Path("data.bin"));
        writer.AddSegment(DigestNumbered(1));
    }
    EXPECT_EQ(Names(), std::vector<std::string>{});
}

class OldChecksumListTest : public TempFolderTest {};

TEST_F(OldChecksumListTest, OnlyAListOfOursIsRemoved) {
    const std::string base = Path("data.bin");
    const std::string list = ChecksumListName(base);
    const struct {
        const char* what;
        std::function<void()> lay;
        ListAtName expected;
        std::string problem;
    } cases[] = {
        {"nothing", [] {}, ListAtName::None, ""},
        {"a list of any count", [&] { Write(list, GoodList(7)); }, ListAtName::Ours, ""},
        {"other lines", [&] { Write(list, "my notes\n"); }, ListAtName::Foreign,
         "line 1 does not begin with 64 lower-case hexadecimal digits"},
        {"other names", [&] { Write(list, ChecksumLine(DigestNumbered(1), "x.1.fss")); },
         ListAtName::Foreign, "line 1 names \"x.1.fss\" where \"data.bin.1.fss\" belongs"},
        {"a link to a list",
         [&] {
             Write(Path("elsewhere"), GoodList(1));
             ASSERT_EQ(::symlink("elsewhere", list.c_str()), 0);
         },
         ListAtName::Foreign, "it is a symbolic link"},
        {"a folder", [&] { ASSERT_EQ(::mkdir(list.c_str(), 0755), 0); }, ListAtName::Foreign,
         "it is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(list);
        c.lay();
        const auto before = testing::Snapshot(Folder());
        std::string problem;
        EXPECT_EQ(LookAtList(base, problem), c.expected);
        EXPECT_EQ(problem, c.problem);
        RemoveOldChecksumList(base);
        EXPECT_EQ(testing::Exists(list), c.expected == ListAtName::Foreign);
        if (c.expected == ListAtName::Foreign) {
            EXPECT_EQ(testing::Snapshot(Folder()), before);
        }
    }
}

} // namespace
} // namespace partwright
