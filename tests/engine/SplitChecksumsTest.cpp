/*
 * Splits real files with the checksums option on and compares the resulting list with one worked
 * out from the files on disk. Base() and List() fix the names the tests share, Split() runs the
 * engine on them, and ExpectedList() hashes what the split left behind, so it has to run after the
 * split and before the set changes again. Later tests follow the list itself: when an old one
 * goes, when a foreign file under its name stops the split, and what remains if it cannot take its
 * name.
 */
#include "split/SplitChecksums.h"

#include "Fixtures.h"
#include "format/ChecksumListWriter.h"
#include "sha256/Sha256.h"

#include <partwright/ChecksumListName.h>
#include <partwright/MainFile.h>
#include <partwright/Operations.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace partwright {
namespace {

using testing::Exists;
using testing::FaultInjection;
using testing::RecordingFeedback;
using testing::TempFolderTest;

const SplitOptions kWithChecksums{.checksums = true};

class SplitChecksumsTest : public TempFolderTest {
protected:
    std::string Base() const { return Path("data.bin"); }
    std::string List() const { return ChecksumListName(Base()); }

    // The list that the set of data.bin, as it lies, should have.
    std::string ExpectedList(int count) const {
        // Segments come first in number order and the main file last, under their bare names
        // without the folder. With count 0 the loop adds nothing and the list is the main file's
        // line alone.
        std::string text;
        for (int k = 1; k <= count; ++k)
            text += ChecksumLine(Sha256Of(Read(SegmentFileName(Base(), k))),
                                 "data.bin." + std::to_string(k) + ".fss");
        return text + ChecksumLine(Sha256Of(Read(MainFileName(Base()))), "data.bin.fsm");
    }

    bool Split(std::int32_t kb, const SplitOptions& options, RecordingFeedback& feedback) {
        return SplitFile(Base(), kb, feedback, options);
    }
};

// At 1 KB a segment, 3072 bytes give exactly 3 segments and 3073 a fourth of one byte. The folder
// is not emptied between cases, so from the second case on a split also replaces an earlier set
// and its list.
TEST_F(SplitChecksumsTest, TheListHoldsEverySegmentAndTheMainFileAndTheJoinVerifiesIt) {
    const struct {
        const char* what;
        std::size_t size;
        int count;
    } cases[] = {
        {"no segment", 0, 0},
        {"one segment", 1000, 1},
        {"an exact multiple", 3072, 3},
        {"a remainder", 3073, 4},
        // More segments than hashes queued at once.
        {"many segments", 100 * 1024 + 5, 101},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = Pattern(c.size);
        Write(Base(), bytes);
        RecordingFeedback feedback;
        ASSERT_TRUE(Split(1, kWithChecksums, feedback));
        EXPECT_EQ(feedback.Message(), "Information: Done!!");
        EXPECT_EQ(Read(List()), ExpectedList(c.count));

        // Were the source still there, the comparison below could pass on it rather than on what
        // the join wrote.
        std::filesystem::remove(Base());
        RecordingFeedback joined;
        EXPECT_TRUE(JoinFile(MainFileName(Base()), joined));
        EXPECT_EQ(Read(Base()), bytes);
    }
}

TEST_F(SplitChecksumsTest, AnyNewSplitRemovesTheOldList) {
    const struct {
        const char* what;
        std::size_t size;
        SplitOptions options;
        bool listAfter;
    } cases[] = {
        {"a plain split", 3000, {}, false},
        {"a plain split of an empty file", 0, {}, false},
        {"a split with checksums", 3000, kWithChecksums, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(Base(), Pattern(5000));
        RecordingFeedback first;
        ASSERT_TRUE(Split(1, kWithChecksums, first));
        ASSERT_TRUE(Exists(List()));

        // The first split made five segments and 3000 bytes make three, so the new list must name
        // three, whatever the old set left above them.
        Write(Base(), Pattern(c.size));
        RecordingFeedback again;
        ASSERT_TRUE(Split(1, c.options, again));
        EXPECT_EQ(Exists(List()), c.listAfter);
        if (c.listAfter) {
            EXPECT_EQ(Read(List()), ExpectedList(3));
        }
        std::filesystem::remove(List());
    }
}

TEST_F(SplitChecksumsTest, AFileOfTheListsNameThatIsNotOursIsNeverTouched) {
    const std::string foreign = "my own notes\n";
    Write(Base(), Pattern(3000));
    Write(List(), foreign);
    const auto before = testing::Snapshot(Folder());

    RecordingFeedback refused;
    EXPECT_FALSE(Split(1, kWithChecksums, refused));
    EXPECT_EQ(refused.Message(),
              "Error: " + texts::ForeignList(List(), texts::kNamesNoFileOfTheSet));
    EXPECT_EQ(testing::Snapshot(Folder()), before) << "nothing created";

    // A plain split needs no list, so the foreign file is no obstacle and keeps its text.
    RecordingFeedback plain;
    EXPECT_TRUE(Split(1, {}, plain));
    EXPECT_EQ(Read(List()), foreign);
}

TEST_F(SplitChecksumsTest, ANameWithNoRoomForTheListFailsBeforeAnything) {
    // Its segments and main file fit in 255 bytes; ".sha256sums" does not.
    const std::string base = Path(std::string(245, 'n'));
    // 245 letters and the 11 of ".sha256sums" make 256, one too many, while ".3.fss" ends at 251
    // and ".fsm" at 249.
    Write(base, Pattern(3000));
    const auto before = Names();
    RecordingFeedback feedback;
    testing::ExpectFailure<EFCreateError>([&] { SplitFile(base, 1, feedback, kWithChecksums); },
                                          "Cannot create file \"" + ChecksumListName(base) +
                                              "\". File name too long");
    EXPECT_EQ(Names(), before);
    // The same name splits without a list, which shows that the list's name alone was the
    // obstacle.
    RecordingFeedback plain;
    EXPECT_TRUE(SplitFile(base, 1, plain));
}

TEST_F(SplitChecksumsTest, AListThatCannotBeNamedLeavesNeitherListNorMainFile) {
    Write(Base(), Pattern(3000));
    FaultInjection faults;
    // The list takes its free name by a link.
    faults.Calls().linkat = [](int from, const char* fromName, int to, const char* toName,
                               int flags) {
        // Only a link to the list's name fails; other links reach the real call, so the segments
        // can still take their names.
        if (std::strstr(toName, ".sha256sums") != nullptr) {
            errno = EACCES;
            return -1;
        }
        return sys::RealSystem().linkat(from, fromName, to, toName, flags);
    };
    RecordingFeedback feedback;
    testing::ExpectFailure<EFCreateError>([&] { Split(1, kWithChecksums, feedback); },
                                          "Cannot create file \"" + List() +
                                              "\". Permission denied");
    EXPECT_FALSE(Exists(List()));
    EXPECT_FALSE(Exists(MainFileName(Base())));
}

} // namespace
} // namespace partwright
