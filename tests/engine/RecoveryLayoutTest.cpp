/*
 * Checks how segments and recovery files are shared out among groups, and the 64-byte header that
 * records those counts. RecoveryLayout::For turns two counts into a layout, which gives a piece
 * its group and row; PlanLoss then uses the layout to sort lost pieces into rebuildable and
 * beyond. The header tests start from kHeader, and WithField makes the altered copies that
 * DecodeRecoveryHeader must refuse with a given text. Everything runs in memory, without touching
 * a file.
 */
#include "recovery/RecoveryLayout.h"

#include "recovery/RecoveryHeader.h"

#include <partwright/RecoveryFiles.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace partwright {
namespace {

Piece Segment(std::int32_t number) {
    return {Piece::Kind::Segment, number};
}
Piece Recovery(std::int32_t number) {
    return {Piece::Kind::Recovery, number};
}

// The group count must divide the recovery files evenly and keep the fullest group at 255 pieces
// or fewer. For 1000 segments and 100 files, 4 groups would hold 250 + 25 = 275, so the next
// divisor, 5, is taken. An answer of 0 means that no divisor will do.
TEST(RecoveryLayout, GroupsAreTheSmallestDivisorOfTheCountThatFits) {
    const struct {
        std::int32_t segments, recoveryFiles, groups;
    } cases[] = {
        {1, 1, 1},        {103, 10, 1}, {245, 10, 1}, // 255 pieces: one code still
        {246, 10, 2},                                 // 256: two
        {254, 1, 1},                                  // the most that one recovery file serves
        {255, 1, 0},                                  // too many for one
        {1000, 4, 4},                                 // 250 + 1 a group
        {1000, 100, 5},                               // 200 + 20 a group
        {1000, 101, 101},                             // a prime count: one recovery file a group
        {1000, 3, 0},                                 // at least one for every 254 segments
        {5, 5, 1},                                    // as many as there are segments
        {5, 6, 0},                                    // more than that
        {3, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.segments) + " segments, " + std::to_string(c.recoveryFiles) +
                     " recovery files");
        EXPECT_EQ(RecoveryGroups(c.segments, c.recoveryFiles), c.groups);
        // The arguments come in the opposite order to RecoveryGroups; both are plain integers, so
        // a swap would compile.
        EXPECT_EQ(RecoveryCountFits(c.recoveryFiles, c.segments), c.groups > 0);
        if (const auto layout = RecoveryLayout::For(c.segments, c.recoveryFiles)) {
            for (std::int32_t group = 0; group < layout->Groups(); ++group) {
                EXPECT_LE(layout->DataIn(group) + layout->ParityIn(group), 255);
                EXPECT_GE(layout->DataIn(group), 1);
            }
        }
    }
}

// Pieces are dealt out in turn: with g groups, number n goes to group (n - 1) % g, at place (n -
// 1) / g among its kind. Segment 299 is thus in group 0 at row 298 / 2 = 149, and recovery file 3
// comes after that group's 150 segments, at row 150 + 1.
TEST(RecoveryLayout, RowsNumberEachGroupsSegmentsThenItsRecoveryFiles) {
    const auto split = RecoveryLayout::For(300, 4); // 2 groups of 150 + 2
    ASSERT_TRUE(split);
    ASSERT_EQ(split->Groups(), 2);
    EXPECT_EQ(split->GroupOf(Segment(1)), 0);
    EXPECT_EQ(split->GroupOf(Segment(2)), 1);
    EXPECT_EQ(split->RowOf(Segment(299)), 149);
    EXPECT_EQ(split->RowOf(Recovery(1)), 150);
    EXPECT_EQ(split->RowOf(Recovery(3)), 151);
    EXPECT_EQ(split->GroupOf(Recovery(4)), 1);
    const std::vector<Piece> group1 = split->PiecesOf(1);
    ASSERT_EQ(group1.size(), 152u);
    EXPECT_EQ(group1.front(), Segment(2));
    EXPECT_EQ(group1[149], Segment(300));
    EXPECT_EQ(group1[150], Recovery(2));
    EXPECT_EQ(group1[151], Recovery(4));
}

// What the layout promises, at 1,000 segments: any N consecutive segments,
// and any N / groups files at all.
TEST(RecoveryLayout, AThousandSegmentsKeepTheirGuarantee) {
    constexpr std::int32_t kSegments = 1000;
    std::mt19937 random(21);
    for (const std::int32_t n : {4, 8, 10, 50, 100, 101, 120, 1000}) {
        SCOPED_TRACE(std::to_string(n) + " recovery files");
        const auto layout = RecoveryLayout::For(kSegments, n);
        ASSERT_TRUE(layout);
        // n is a multiple of the group count, so a run of n takes n / groups segments from each
        // group, as many as it has recovery files. With 8 files in 4 groups, segments 5 to 12 cost
        // each group two.
        for (std::int32_t first = 1; first + n - 1 <= kSegments; ++first) {
            std::vector<Piece> lost;
            for (std::int32_t i = first; i < first + n; ++i)
                lost.push_back(Segment(i));
            ASSERT_TRUE(PlanLoss(*layout, lost).Whole()) << "segments from " << first;
        }
        // All the losses may fall in one group, so only that group's share of the recovery files
        // can be promised: 2 for 8 files in 4 groups, 24 for 120 files in 5.
        const std::int32_t anywhere = n / layout->Groups();
        for (int round = 0; round < 200; ++round) {
            std::vector<Piece> lost;
            std::uniform_int_distribution<std::int32_t> segment(1, kSegments), recovery(1, n);
            while (static_cast<std::int32_t>(lost.size()) < anywhere) {
                const Piece piece =
                    random() % 2 ? Segment(segment(random)) : Recovery(recovery(random));
                // A piece drawn twice is still one loss, so a duplicate is drawn again.
                if (std::find(lost.begin(), lost.end(), piece) == lost.end())
                    lost.push_back(piece);
            }
            ASSERT_TRUE(PlanLoss(*layout, lost).Whole());
        }
        // One more than a group holds: that group's pieces are beyond.
        std::vector<Piece> tooMany;
        for (std::int32_t k = 0; k <= anywhere; ++k)
            tooMany.push_back(Segment(1 + k * layout->Groups()));
        const LossPlan plan = PlanLoss(*layout, tooMany);
        EXPECT_EQ(plan.beyond, tooMany);
        EXPECT_TRUE(plan.rebuildable.empty());
    }
}

TEST(RecoveryLayout, APlanSortsWhatCanBeRebuiltFromWhatCannot) {
    const auto layout = RecoveryLayout::For(300, 4); // groups 0 and 1, 2 recovery files each
    ASSERT_TRUE(layout);
    // Group 0 loses segments 1 and 3 and recovery file 1, three pieces against two recovery files,
    // so all three are beyond, not just the one too many. Group 1 loses two and can rebuild both.
    // The results list segments before recovery files, whatever the order given.
    const LossPlan plan =
        PlanLoss(*layout, {Segment(1), Recovery(1), Segment(3), Segment(2), Recovery(4)});
    EXPECT_EQ(plan.rebuildable, (std::vector<Piece>{Segment(2), Recovery(4)}));
    EXPECT_EQ(plan.beyond, (std::vector<Piece>{Segment(1), Segment(3), Recovery(1)}));
}

TEST(RecoveryCountRefusal, SaysTheRangeForTheSet) {
    // The lower limit is the segment count over 254, rounded up: 1000 / 254 gives 4, as a group
    // with a single recovery file has room for 254 segments.
    EXPECT_EQ(texts::RecoveryCountRefusal(2, 1000),
              "A set of 1000 segments takes from 4 to 1000 recovery files, not 2.  Choose "
              "another number.");
    EXPECT_EQ(texts::RecoveryCountRefusal(2, 1),
              "A set of 1 segment takes from 1 to 1 recovery files, not 2.  Choose another "
              "number.");
}

// The fields have to agree with each other: 10000000 / 307200 is about 32.55, hence 33 segments
// with a short last one, and 33 + 4 pieces fit in one group. The refusal cases depend on these
// values.
const RecoveryHeader kHeader{.segmentBytes = 307200,
                             .totalBytes = 10000000,
                             .segments = 33,
                             .recoveryFiles = 4,
                             .groups = 1,
                             .index = 1};

TEST(RecoveryHeader, IsWhatTheFormatPageDescribes) {
    // The bytes are compared with a written-out list because a mistake shared by encoder and
    // decoder would survive the round trip at the end.
    const auto bytes = EncodeRecoveryHeader(kHeader);
    // Magic, version 1, header size 64, code 1 (Cauchy), segment size, total
    // size, count, recovery files, groups, index, zeros, then zlib's CRC-32
    // of the 60 bytes before it.
    const std::vector<std::uint8_t> expected = {
        0x89, 'F',  'S',  'R',  0x0D, 0x0A, 0x1A, 0x0A, 0x01, 0x00, 0x40, 0x00, 0x01,
        0x00, 0x00, 0x00, 0x00, 0xB0, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x96,
        0x98, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEA, 0x4D, 0x27, 0x1E};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);
    std::string problem;
    EXPECT_EQ(DecodeRecoveryHeader(bytes, problem), kHeader) << problem;
}

// A header changed in one field, its checksum made right again, so that
// only the field's own check can refuse it.
std::array<std::uint8_t, kRecoveryHeaderBytes> WithField(std::size_t at, std::uint64_t value,
                                                         std::size_t size) {
    auto bytes = EncodeRecoveryHeader(kHeader);
    // Low byte first: 34 in four bytes becomes 34, 0, 0, 0.
    for (std::size_t i = 0; i < size; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    // zlib's CRC-32, bit by bit, as a reader in another language may make it.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < 60; ++i) {
        crc ^= bytes[i];
        // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the constant is
        // applied only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    for (std::size_t i = 0; i < 4; ++i)
        bytes[60 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    return bytes;
}

TEST(RecoveryHeader, RefusesEveryFieldOutOfItsRange) {
    // Several values miss by one: 34 segments where the sizes give 33, 2 groups where one is
    // enough, number 5 of 4. The eight bytes of ~0 read back as -1 in a signed field.
    const struct {
        const char* what;
        std::array<std::uint8_t, kRecoveryHeaderBytes> bytes;
        const char* problem;
    } cases[] = {
        {"another magic", WithField(3, 'X', 1), "not a recovery file"},
        {"version 2", WithField(8, 2, 2), "format version 2 is not known"},
        {"another header size", WithField(10, 128, 2), "its header is not of a known layout"},
        {"another code", WithField(12, 2, 1), "its header is not of a known layout"},
        {"a reserved byte", WithField(50, 1, 1), "its header is not of a known layout"},
        {"segment size 0", WithField(16, 0, 8), "its sizes are out of range"},
        {"a negative segment size", WithField(16, ~0ull, 8), "its sizes are out of range"},
        {"total size 0", WithField(24, 0, 8), "its sizes are out of range"},
        {"a count that the sizes do not give", WithField(32, 34, 4),
         "its segment count does not fit its sizes"},
        {"more recovery files than segments", WithField(36, 34, 4),
         "its layout is not one of this format"},
        {"other groups", WithField(40, 2, 4), "its layout is not one of this format"},
        {"number 0", WithField(44, 0, 4), "its number is out of range"},
        {"a number above the count", WithField(44, 5, 4), "its number is out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string problem;
        EXPECT_FALSE(DecodeRecoveryHeader(c.bytes, problem));
        EXPECT_EQ(problem, c.problem);
    }
    auto flipped = EncodeRecoveryHeader(kHeader);
    // Byte 20 lies in the segment size, and the checksum is left stale. The changed size would no
    // longer give 33 segments, so the text expected below shows that the checksum is judged before
    // the sizes.
    flipped[20] ^= 1;
    std::string problem;
    EXPECT_FALSE(DecodeRecoveryHeader(flipped, problem));
    EXPECT_EQ(problem, "its header's checksum does not match");
    const auto whole = EncodeRecoveryHeader(kHeader);
    // One byte less than a header; problem still holds the previous text, which must be replaced.
    EXPECT_FALSE(DecodeRecoveryHeader(std::span(whole).first(63), problem));
    EXPECT_EQ(problem, "its header is cut short");
}

} // namespace
} // namespace partwright
