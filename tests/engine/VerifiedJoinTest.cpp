#include "Fixtures.h"
#include "format/ChecksumListWriter.h"
#include "hashing/ChecksumVerifier.h"
#include "hashing/FileHash.h"
#include "sha256/Sha256.h"

#include <partwright/ChecksumListName.h>
#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Operations.h>

#include <gtest/gtest.h>

#include <fcntl.h>

#include <string>
#include <vector>

namespace partwright {
namespace {

using testing::RandomBytes;
using testing::RecordingFeedback;
using testing::TempFolderTest;

constexpr std::size_t kSegment = 1000;

// A set of data.bin in four segments, with its list, laid out by hand; the
// recreated file's name holds "the old file".
class VerifiedJoinTest : public TempFolderTest {
protected:
    void SetUp() override {
        m_bytes = RandomBytes(4 * kSegment - 10, 11);
        for (int k = 1; k <= 4; ++k)
            Write(SegmentPath(k), m_bytes.substr((k - 1) * kSegment, kSegment));
        Write(MainFileName(Base()), MainFileText(Base(), 4));
        WriteList(4);
        Write(Base(), "the old file");
    }

    std::string Base() const { return Path("data.bin"); }
    std::string SegmentPath(int k) const { return SegmentFileName(Base(), k); }
    std::string ListPath() const { return ChecksumListName(Base()); }

    // The list of the first listed segments as they are now, with the main
    // file's line.
    void WriteList(int listed) {
        std::string text;
        for (int k = 1; k <= listed; ++k)
            text += ChecksumLine(Sha256Of(Read(SegmentPath(k))),
                                 "data.bin." + std::to_string(k) + ".fss");
        Write(ListPath(),
              text + ChecksumLine(Sha256Of(Read(MainFileName(Base()))), "data.bin.fsm"));
    }

    // Joins and expects the one Error box text, with nothing changed.
    void ExpectRefused(const std::string& text) {
        const auto before = testing::Snapshot(Folder());
        RecordingFeedback feedback;
        EXPECT_FALSE(JoinFile(MainFileName(Base()), feedback));
        EXPECT_EQ(feedback.Message(), "Error: " + text);
        EXPECT_EQ(testing::Snapshot(Folder()), before) << "nothing created, renamed or changed";
    }

    std::string m_bytes;
};

TEST_F(VerifiedJoinTest, ASetThatMatchesItsListJoins) {
    RecordingFeedback feedback;
    EXPECT_TRUE(JoinFile(MainFileName(Base()), feedback));
    EXPECT_EQ(feedback.Message(), "Information: Complete!");
    EXPECT_EQ(feedback.SegmentPositions(), (std::vector<int>{26, 52, 78, 100}));
    EXPECT_EQ(Read(Base()), m_bytes);
}

TEST_F(VerifiedJoinTest, ADamagedSegmentStopsTheJoinAndIsNamed) {
    const auto segment = [&](int k) { return m_bytes.substr((k - 1) * kSegment, kSegment); };
    const struct {
        const char* what;
        int named;
        std::function<void()> damage;
        std::string why = {}; // after "is damaged: "; empty: the checksum's text
    } cases[] = {
        {"a flipped bit", 3,
         [&] {
             std::string bytes = segment(3);
             bytes[500] = static_cast<char>(bytes[500] ^ 0x10);
             Write(SegmentPath(3), bytes);
         }},
        {"truncated", 4, [&] { Write(SegmentPath(4), segment(4).substr(0, 100)); }},
        {"the last one grown, within the segment size", 4,
         [&] { Write(SegmentPath(4), segment(4) + "x"); }},
        // Found by its size before any checksum, as in a set without a list.
        {"segment 1 grown", 2, [&] { Write(SegmentPath(1), segment(1) + "x"); },
         "it holds 1000 bytes where segment 1 holds 1001."},
        {"truncated and padded to its size", 2,
         [&] { Write(SegmentPath(2), segment(2).substr(0, 600) + std::string(400, '\0')); }},
        {"segments 2 and 3 swapped", 2,
         [&] {
             Write(SegmentPath(2), segment(3));
             Write(SegmentPath(3), segment(2));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage();
        ExpectRefused(c.why.empty()
                          ? texts::DamagedSegment(SegmentPath(c.named))
                          : "Segment \"" + SegmentPath(c.named) + "\" is damaged: " + c.why);
        SetUp();
    }
}

TEST_F(VerifiedJoinTest, ADamagedListStopsTheJoinAndSaysWhy) {
    const std::string lead = "Checksum list \"" + ListPath() + "\" is damaged: ";
    const struct {
        const char* what;
        std::function<void()> damage;
        std::string problem;
    } cases[] = {
        {"a segment fewer", [&] { WriteList(3); }, "it lists 3 segments, the main file 4"},
        {"a main file that counts fewer",
         [&] { Write(MainFileName(Base()), MainFileText(Base(), 3)); },
         "it lists more than the main file's 3 segments"},
        {"a line of the set where another belongs",
         [&] { Write(ListPath(), ChecksumLine(Sha256Of("x"), "data.bin.3.fss")); },
         "line 1 names \"data.bin.3.fss\" where \"data.bin.1.fss\" belongs"},
        {"a folder",
         [&] {
             std::filesystem::remove(ListPath());
             std::filesystem::create_directory(ListPath());
         },
         "it cannot be read (Is a directory)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage();
        ExpectRefused(lead + c.problem + ".");
        std::filesystem::remove_all(ListPath());
        SetUp();
    }
}

// A file of the list's name that names none of the set's files is someone's
// own: the join goes on as without a list (a damaged segment is not found
// then), tells the caller, and leaves the file as it is. Before, the join
// refused with "Checksum list ... is damaged".
TEST_F(VerifiedJoinTest, AFileOfTheListsNameThatNamesNoneOfTheSetsFilesIsLeftAside) {
    const std::string others[] = {
        "",
        "my notes\n",
        ChecksumLine(Sha256Of(m_bytes), "data.bin"), // sha256sum data.bin > data.bin.sha256sums
        ChecksumLine(Sha256Of("x"), "other.bin.1.fss"),
    };
    for (const std::string& other : others) {
        SCOPED_TRACE(other);
        Write(ListPath(), other);
        std::string bytes = Read(SegmentPath(2));
        bytes[3] = static_cast<char>(bytes[3] ^ 1);
        Write(SegmentPath(2), bytes);
        RecordingFeedback feedback;
        EXPECT_TRUE(JoinFile(MainFileName(Base()), feedback));
        EXPECT_EQ(feedback.Message(), "Information: Complete!");
        EXPECT_EQ(feedback.listsLeftAside, std::vector<std::string>{ListPath()});
        EXPECT_EQ(Read(ListPath()), other);
        SetUp();
    }
}

TEST_F(VerifiedJoinTest, AListOfNoSegmentsVerifiesAnEmptySet) {
    std::filesystem::remove(Base());
    Write(MainFileName(Base()), MainFileText(Base(), 0));
    WriteList(0);
    RecordingFeedback feedback;
    EXPECT_TRUE(JoinFile(MainFileName(Base()), feedback));
    EXPECT_EQ(Read(Base()), "");
}

// The join hashes each segment's range of the new file, small ones several
// to a read: every range, empty ones and those across a read's end among
// them, has the digest of its own bytes.
TEST_F(VerifiedJoinTest, EachRangeOfAFileHasTheDigestOfItsBytes) {
    const std::string bytes = RandomBytes(600000, 12);
    Write(Path("file"), bytes);
    const testing::Descriptor file(::open(Path("file").c_str(), O_RDONLY | O_CLOEXEC));
    const struct {
        const char* what;
        std::int64_t offset;
        std::vector<std::int64_t> sizes;
    } cases[] = {
        {"one range", 0, {600000}},
        {"small ranges in one read", 10, {1, 1024, 3000, 7}},
        {"empty ranges first, between and last", 0, {0, 5, 0, 0, 9, 0}},
        {"ranges across the ends of reads", 100, {131000, 131072, 200000, 1}},
        {"nothing at all", 5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto digests = HashRanges(file.Get(), c.offset, c.sizes);
        ASSERT_EQ(digests.size(), c.sizes.size());
        std::int64_t at = c.offset;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            EXPECT_EQ(digests[i],
                      Sha256Of(std::string_view(bytes).substr(
                          static_cast<std::size_t>(at), static_cast<std::size_t>(c.sizes[i]))))
                << "range " << i;
            at += c.sizes[i];
        }
    }
    // A file that ends before the ranges do is a read failure, not a digest.
    const std::vector<std::int64_t> beyond{599990, 20};
    EXPECT_THROW(HashRanges(file.Get(), 0, beyond), EReadError);
}

} // namespace
} // namespace partwright
