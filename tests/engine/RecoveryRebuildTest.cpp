/*
 * Runs splits with recovery files in a temporary folder and checks what they write, rebuild,
 * refuse and take away. SplitWithRecovery comes first in the rebuilding tests: it fills m_set from
 * the headers on disk and m_original from the files written. LoseAndRebuild relies on both, has
 * RebuildPieces restore the lost pieces from the survivors, and compares the results with
 * m_original. It then puts the pieces back, so that one split can serve several losses.
 */
#include "Fixtures.h"
#include "files/Place.h"
#include "recovery/Rebuild.h"
#include "recovery/RecoveryReading.h"

#include <partwright/ChecksumListName.h>
#include <partwright/MainFile.h>
#include <partwright/Operations.h>
#include <partwright/RecoveryFiles.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace partwright {
namespace {

using testing::Exists;
using testing::RandomBytes;
using testing::RecordingFeedback;
using testing::TempFolderTest;

Piece Segment(std::int32_t number) {
    return {Piece::Kind::Segment, number};
}
Piece Recovery(std::int32_t number) {
    return {Piece::Kind::Recovery, number};
}

class RecoveryRebuildTest : public TempFolderTest {
protected:
    std::string Base() const { return Path("data.bin"); }
    std::string NameOf(const Piece& piece) const {
        return piece.kind == Piece::Kind::Segment ? SegmentFileName(Base(), piece.number)
                                                  : RecoveryFileName(Base(), piece.number);
    }

    // Splits size bytes of data into segments of segmentBytes with
    // recoveryFiles recovery files, and keeps every file's bytes.
    void SplitWithRecovery(std::size_t size, std::int64_t segmentBytes,
                           std::int32_t recoveryFiles) {
        m_data = RandomBytes(size, static_cast<std::uint32_t>(size + recoveryFiles));
        Write(Base(), m_data);
        RecordingFeedback feedback;
        // A failed ASSERT_ leaves only this helper, not the test that called it.
        ASSERT_TRUE(
            SplitFileBytes(Base(), segmentBytes, feedback, {.recoveryFiles = recoveryFiles}));
        const Place base(Base());
        const auto set = SetOf(ReadRecoveryFiles(base));
        ASSERT_TRUE(set);
        m_set = *set;
        // A test may split several times, and pieces of an earlier set would shift the indexes
        // that Original works out.
        m_original.clear();
        for (std::int32_t i = 1; i <= m_set.segments; ++i)
            m_original.push_back(Read(NameOf(Segment(i))));
        for (std::int32_t k = 1; k <= m_set.recoveryFiles; ++k)
            m_original.push_back(Read(NameOf(Recovery(k))));
    }

    const std::string& Original(const Piece& piece) const {
        // Segments come first, then recovery files, both numbered from 1: with 11 segments,
        // Recovery(1) is at index 11 + 1 - 1 = 11.
        return m_original[static_cast<std::size_t>(piece.kind == Piece::Kind::Segment
                                                       ? piece.number - 1
                                                       : m_set.segments + piece.number - 1)];
    }

    // Loses the pieces (removed, or damaged where damage is set: a byte
    // changed, which only the list would tell) and rebuilds each, half into
    // files and half into sinks; each must come back as it was.
    void LoseAndRebuild(const std::vector<Piece>& lost, bool damage = false) {
        for (const Piece& piece : lost) {
            if (damage) {
                std::string bytes = Original(piece);
                // The length stays the same, so the file still looks whole by its size. A piece of
                // one byte works too: 1 / 2 is index 0.
                bytes[bytes.size() / 2] ^= 0x5A;
                Write(NameOf(piece), bytes);
            } else {
                ASSERT_EQ(unlink(NameOf(piece).c_str()), 0);
            }
        }
        const Place base(Base());
        std::vector<std::string> sunk(lost.size());
        std::vector<RebuildTarget> targets;
        std::vector<int> fds;
        for (std::size_t i = 0; i < lost.size(); ++i) {
            RebuildTarget target{.piece = lost[i]};
            if (i % 2 == 0) {
                // O_EXCL fails on a file left by an earlier call, which is why each output is
                // unlinked once it has been read. A single lost piece has index 0 and so goes
                // through a file, not a sink.
                target.fd = open(Path("rebuilt." + std::to_string(i)).c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                ASSERT_GE(target.fd, 0);
                fds.push_back(target.fd);
            } else {
                // The sink keeps a reference into sunk, which was given its full size beforehand
                // and must not grow while the targets are in use.
                target.sink = [&out = sunk[i]](std::span<const std::uint8_t> bytes) {
                    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                };
            }
            targets.push_back(std::move(target));
        }
        RebuildPieces(base, m_set, lost, targets, nullptr);
        for (const int fd : fds)
            close(fd);
        for (std::size_t i = 0; i < lost.size(); ++i) {
            SCOPED_TRACE(NameOf(lost[i]));
            const std::string rebuilt =
                i % 2 == 0 ? Read(Path("rebuilt." + std::to_string(i))) : sunk[i];
            unlink(Path("rebuilt." + std::to_string(i)).c_str());
            EXPECT_EQ(static_cast<std::int64_t>(rebuilt.size()), PieceBytes(m_set, lost[i]));
            // Comparing inside EXPECT_TRUE keeps a failure from printing both files, which can be
            // over a megabyte each.
            EXPECT_TRUE(rebuilt == Original(lost[i]));
            // Back in place for the next case.
            Write(NameOf(lost[i]), Original(lost[i]));
        }
    }

    std::string m_data;
    RecoveryHeader m_set;
    std::vector<std::string> m_original;
};

TEST_F(RecoveryRebuildTest, TheSplitWritesTheRecoveryFilesAndListsThem) {
    SplitWithRecovery(10 * 1024 + 17, 1024, 3);
    EXPECT_EQ(m_set.segments, 11);
    EXPECT_EQ(m_set.recoveryFiles, 3);
    EXPECT_EQ(m_set.totalBytes, 10 * 1024 + 17);
    EXPECT_EQ(m_set.groups, 1);
    // A recovery file is the 64-byte header and one full segment size, though the last segment
    // here has only 17 bytes.
    for (std::int32_t k = 1; k <= 3; ++k)
        EXPECT_EQ(static_cast<std::int64_t>(Read(NameOf(Recovery(k))).size()), 64 + 1024);
    // The segments and the main file are what a split without them writes.
    std::string joined;
    for (std::int32_t i = 1; i <= 11; ++i)
        joined += Read(NameOf(Segment(i)));
    EXPECT_TRUE(joined == m_data);
    EXPECT_EQ(Read(MainFileName(Base())), MainFileText(Base(), 11));
    const std::string list = Read(ChecksumListName(Base()));
    // The spaces before and the line end after make the match a whole name at the end of its line.
    const auto at = [&](const std::string& name) { return list.find("  " + name + "\n"); };
    // A name not found gives npos, the largest value, which would pass on the right of a
    // comparison. The chain ends at the main file, and the last check rules out npos there, so
    // every name in it must be present.
    EXPECT_LT(at("data.bin.11.fss"), at("data.bin.1.fsr"));
    EXPECT_LT(at("data.bin.1.fsr"), at("data.bin.3.fsr"));
    EXPECT_LT(at("data.bin.3.fsr"), at("data.bin.fsm"));
    EXPECT_NE(at("data.bin.fsm"), std::string::npos);
}

TEST_F(RecoveryRebuildTest, AnyNPiecesComeBack) {
    // The sizes are chosen for their edges. 5000 bytes leave a last segment of 5000 - 4 * 1024 =
    // 904; the large case makes three segments of 1048577 bytes and a fourth of 7; the last case
    // has 245 + 10 = 255 pieces in one group and loses as many as it has recovery files.
    const struct {
        const char* what;
        std::size_t size;
        std::int64_t segmentBytes;
        std::int32_t recoveryFiles;
        std::vector<Piece> lost;
    } cases[] = {
        {"one segment, N = 1", 700, 1024, 1, {Segment(1)}},
        {"its recovery file", 700, 1024, 1, {Recovery(1)}},
        {"the short last segment", 5000, 1024, 1, {Segment(5)}},
        {"a segment and a recovery file", 5000, 1024, 2, {Segment(2), Recovery(1)}},
        {"recovery files only", 5000, 1024, 3, {Recovery(1), Recovery(3)}},
        {"every segment, N = count",
         5 * 1024,
         1024,
         5,
         {Segment(1), Segment(2), Segment(3), Segment(4), Segment(5)}},
        {"segments of one byte",
         40,
         1,
         8,
         {Segment(1), Segment(9), Segment(40), Segment(17), Recovery(8), Recovery(2), Segment(3),
          Segment(4)}},
        // Slices of the columns many times over, a remainder among them.
        {"large segments", 3 * 1024 * 1024 + 10, 1024 * 1024 + 1, 2, {Segment(1), Segment(4)}},
        {"the most pieces in one code",
         245 * 64,
         64,
         10,
         {Segment(1), Segment(50), Segment(100), Segment(150), Segment(200), Segment(245),
          Recovery(1), Recovery(4), Recovery(7), Recovery(10)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SplitWithRecovery(c.size, c.segmentBytes, c.recoveryFiles);
        LoseAndRebuild(c.lost);
        LoseAndRebuild(c.lost, true);
    }
}

TEST_F(RecoveryRebuildTest, RandomLossesOfNAmongSegmentsAndRecoveryFiles) {
    // 61 segments, the last of 100 bytes, and 6 recovery files make 67 pieces, which fit in one
    // group, so any 6 of them may go.
    SplitWithRecovery(60 * 512 + 100, 512, 6);
    std::mt19937 random(2126);
    std::vector<Piece> all;
    for (std::int32_t i = 1; i <= m_set.segments; ++i)
        all.push_back(Segment(i));
    for (std::int32_t k = 1; k <= m_set.recoveryFiles; ++k)
        all.push_back(Recovery(k));
    for (int round = 0; round < 20; ++round) {
        // Taking the first 6 after a shuffle gives distinct pieces, and in no numeric order, so
        // the targets are out of order as well.
        std::shuffle(all.begin(), all.end(), random);
        const std::vector<Piece> lost(all.begin(), all.begin() + 6);
        ASSERT_TRUE(PlanLoss(RecoveryLayout::Of(m_set), lost).Whole());
        LoseAndRebuild(lost);
    }
}

TEST_F(RecoveryRebuildTest, GroupsOfAThousandSegmentsRebuildAnyRunOfN) {
    // 1,000 segments and 8 recovery files: 4 groups of 250 and 2.
    SplitWithRecovery(1000 * 16 - 5, 16, 8);
    ASSERT_EQ(m_set.groups, 4);
    // A run of 8 takes two from each of the 4 groups, the most they can bear; 993 is the last
    // start that stays within 1000 and includes the short last segment.
    for (const std::int32_t first : {1, 500, 993}) {
        std::vector<Piece> lost;
        for (std::int32_t i = first; i < first + 8; ++i)
            lost.push_back(Segment(i));
        SCOPED_TRACE(first);
        LoseAndRebuild(lost);
    }
    // Two of group 2's segments, and recovery files of the others.
    LoseAndRebuild({Segment(3), Segment(7), Recovery(1), Recovery(2), Recovery(4)});
}

TEST_F(RecoveryRebuildTest, ASurvivorCutShortIsNamed) {
    SplitWithRecovery(4096, 1024, 1);
    // With segment 1 lost and one recovery file, the four other pieces are all needed to rebuild
    // it, so the short one cannot be passed over. It is not among the lost pieces given, and the
    // error must name it.
    Write(NameOf(Segment(2)), Original(Segment(2)).substr(0, 100));
    const Place base(Base());
    std::string sunk;
    try {
        RebuildPieces(base, m_set, {Segment(1)},
                      {{.piece = Segment(1),
                        .sink =
                            [&](std::span<const std::uint8_t> bytes) {
                                sunk.append(reinterpret_cast<const char*>(bytes.data()),
                                            bytes.size());
                            }}},
                      nullptr);
        ADD_FAILURE() << "rebuilt from a short segment";
    } catch (const EReadError& failure) {
        EXPECT_EQ(failure.File(), NameOf(Segment(2)));
    }
}

TEST_F(RecoveryRebuildTest, TheSplitRefusesACountOutOfRangeBeforeWritingAnything) {
    Write(Base(), Pattern(3000));
    RecordingFeedback feedback;
    // Unlike SplitFileBytes, SplitFile does not take its size in bytes: 1 cuts these 3000 bytes
    // into 3 segments, one fewer than the recovery files asked for.
    EXPECT_FALSE(SplitFile(Base(), 1, feedback, {.recoveryFiles = 4}));
    ASSERT_FALSE(feedback.messages.empty());
    EXPECT_EQ(feedback.messages.back().second,
              "A set of 3 segments takes from 1 to 3 recovery files, not 4.  Choose another "
              "number.");
    // The source alone remains: no segment, main file or list was begun.
    EXPECT_EQ(Names(), std::vector<std::string>{"data.bin"});
}

TEST_F(RecoveryRebuildTest, ANewSplitTakesAwayTheOldRecoveryFiles) {
    SplitWithRecovery(8 * 1024, 1024, 4);
    RecordingFeedback feedback;
    // The new split writes numbers 1 and 2 over the old ones; 3 and 4 would otherwise stay behind
    // with headers of a set that is gone.
    ASSERT_TRUE(SplitFileBytes(Base(), 1024, feedback, {.recoveryFiles = 2}));
    EXPECT_TRUE(Exists(NameOf(Recovery(2))));
    EXPECT_FALSE(Exists(NameOf(Recovery(3))));
    EXPECT_FALSE(Exists(NameOf(Recovery(4))));
    // A file at such a name that is none of ours stays.
    Write(NameOf(Recovery(3)), "my notes");
    // No recovery files are asked for this time. The real one at number 1 goes, while the notes at
    // number 3 stay, so the content decides and not the name alone.
    ASSERT_TRUE(SplitFileBytes(Base(), 1024, feedback, {}));
    EXPECT_FALSE(Exists(NameOf(Recovery(1))));
    EXPECT_EQ(Read(NameOf(Recovery(3))), "my notes");
}

TEST_F(RecoveryRebuildTest, HeadersAreReadAndTheSetAgreedOn) {
    SplitWithRecovery(8 * 1024, 1024, 3);
    Write(NameOf(Recovery(2)), "not one");
    ASSERT_EQ(unlink(NameOf(Recovery(1)).c_str()), 0);
    const Place base(Base());
    const auto readings = ReadRecoveryFiles(base);
    // A missing file keeps its place, so readings[k - 1] is recovery file k: the first is gone,
    // the second is foreign, and the third alone supplies the set.
    ASSERT_EQ(readings.size(), 3u);
    EXPECT_TRUE(readings[0].cause.Is(ENOENT));
    EXPECT_FALSE(readings[1].ours);
    EXPECT_EQ(readings[1].problem, "not a recovery file");
    ASSERT_TRUE(readings[2].header);
    const auto set = SetOf(readings);
    ASSERT_TRUE(set);
    // The set stands for no single file, so its index is 0, a number that the decoder refuses in a
    // real header.
    EXPECT_EQ(set->index, 0);
    EXPECT_TRUE(FitsSet(readings[2], *set));
    EXPECT_FALSE(FitsSet(readings[1], *set));
}

} // namespace
} // namespace partwright
