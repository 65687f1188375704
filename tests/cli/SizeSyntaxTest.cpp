#include "SizeSyntax.h"

#include "Parts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace partwright::cli {
namespace {

struct SizeCase {
    const char* text;
    std::optional<std::int32_t> kilobytes; // nullopt: refused
};

TEST(SegmentSizeSyntax, TakesDigitsAndOneUnitAndNothingElse) {
    const SizeCase cases[] = {
        // Units, each a power of 1024 over the KB.
        {"1400", 1400},
        {"1K", 1},
        {"7KB", 7},
        {"7KiB", 7},
        {"10M", 10240},
        {"10MB", 10240},
        {"10MiB", 10240},
        {"2G", 2097152},
        {"2GB", 2097152},
        {"2GiB", 2097152},
        {"007", 7},
        // Limits.
        {"1", 1},
        {"1000000000", 1000000000},
        {"1000000000K", 1000000000},
        {"976562M", 999999488},
        {"953G", 999292928},
        {"954G", std::nullopt},
        {"976563M", std::nullopt},
        {"1000000001", std::nullopt},
        {"99999999999999999999999999K", std::nullopt},
        {"0", std::nullopt},
        {"0K", std::nullopt},
        {"0G", std::nullopt},
        // Every other form.
        {"", std::nullopt},
        {"K", std::nullopt},
        {"k", std::nullopt},
        {"12k", std::nullopt},
        {"12mb", std::nullopt},
        {"12Kb", std::nullopt},
        {"12T", std::nullopt},
        {"12B", std::nullopt},
        {"12KK", std::nullopt},
        {"12 K", std::nullopt},
        {" 12", std::nullopt},
        {"12 ", std::nullopt},
        {"+12", std::nullopt},
        {"-12", std::nullopt},
        {"$10", std::nullopt},
        {"0x10", std::nullopt},
        {"x10", std::nullopt},
        {"1.5M", std::nullopt},
        {"1,5M", std::nullopt},
        {"1e3", std::nullopt},
    };
    for (const SizeCase& row : cases)
        EXPECT_EQ(ParseSegmentSize(row.text), row.kilobytes) << "'" << row.text << "'";
}

TEST(PartCountSyntax, TakesPlainDigitsFromOne) {
    const SizeCase cases[] = {
        {"1", 1},
        {"4", 4},
        {"2147483647", 2147483647},
        {"04", 4},
        {"0", std::nullopt},
        {"2147483648", std::nullopt},
        {"", std::nullopt},
        {"4K", std::nullopt},
        {"+4", std::nullopt},
        {"-4", std::nullopt},
        {" 4", std::nullopt},
        {"$4", std::nullopt},
    };
    for (const SizeCase& row : cases)
        EXPECT_EQ(ParsePartCount(row.text), row.kilobytes) << "'" << row.text << "'";
}

struct PartsCase {
    std::uint64_t fileSize;
    std::int32_t parts;
    std::int32_t segmentSize; // KB
    std::uint64_t segments;
};

TEST(SegmentSizeForParts, IsTheSmallestWholeKbThatGivesNoMoreSegments) {
    constexpr std::uint64_t kKb = 1024;
    const PartsCase cases[] = {
        {8 * kKb, 4, 2, 4},                              // an exact multiple
        {8 * kKb + 1, 4, 3, 3},                          // one byte more: 2 KB would make 5
        {8 * kKb - 1, 4, 2, 4},                          // one byte less
        {9 * kKb, 4, 3, 3},                              // no whole KB gives 4
        {10 * kKb, 4, 3, 4},                             //
        {3000, 4, 1, 3},                                 // smaller than 4 KB: fewer
        {1, 4, 1, 1},                                    //
        {0, 4, 1, 0},                                    // an empty file has no segments
        {5000, 1, 5, 1},                                 // one part: one segment of the whole file
        {5 * kKb, 1, 5, 1},                              //
        {1ull << 40, 1, 1000000000, 2},                  // held at the largest size
        {(1ull << 31) * kKb, 2147483647, 2, 1073741824}, // the most parts
    };
    for (const PartsCase& row : cases) {
        SCOPED_TRACE(std::to_string(row.fileSize) + " bytes in " + std::to_string(row.parts));
        EXPECT_EQ(SegmentSizeForParts(row.fileSize, row.parts), row.segmentSize);
        EXPECT_EQ(SegmentCount(row.fileSize, row.segmentSize), row.segments);
    }
}

} // namespace
} // namespace partwright::cli
