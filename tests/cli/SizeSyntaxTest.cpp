/*
 * Drives the size and part-count parsers with tables of accepted and refused texts, then checks
 * the arithmetic that turns a number of parts into a segment size. ParseSegmentSize gives bytes or
 * nullopt, while ReadSegmentSize also gives the sentence that says why a text is refused.
 * SegmentSizeForParts works in whole KB, and its result is fed to SegmentCount to confirm how many
 * segments it makes.
 */
#include "SizeSyntax.h"

#include "Parts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace partwright::cli {
namespace {

// Shared by the size and the part-count tables; in the latter, bytes holds a plain count.
struct SizeCase {
    const char* text;
    std::optional<std::int64_t> bytes; // nullopt: refused
};

// The 64-bit type keeps products such as 1000000000 * kKb, about 10^12, from overflowing int.
constexpr std::int64_t kKb = 1024;

TEST(SegmentSizeSyntax, TakesDigitsAndOneUnitAsGnuToolsReadIt) {
    // The limit is 1000000000 KB, or 1024000000000 bytes, whatever the unit. 1024000000KB is
    // exactly that; 953G is 999292928 KB and passes, 954G is 1000341504 KB and does not. The long
    // rows of nines must be refused, not wrap round to a small size.
    const SizeCase cases[] = {
        // No unit: KB of 1024 bytes, as the window counts.
        {"1400", 1400 * kKb},
        {"007", 7 * kKb},
        // Binary units, each a power of 1024.
        {"1K", kKb},
        {"7KiB", 7 * kKb},
        {"12k", 12 * kKb},
        {"10M", 10485760},
        {"10MiB", 10485760},
        {"10m", 10485760},
        {"2G", 2147483648},
        {"2GiB", 2147483648},
        // Decimal units, whole KB or not: the bytes they say.
        {"1024KB", 1024000},
        {"2048kB", 2048000},
        {"7KB", 7000},
        {"1KB", 1000},
        {"100MB", 100000000},
        {"1GB", 1000000000},
        {"2GB", 2000000000},
        // Limits: 1 byte to 1000000000 KB.
        {"1", kKb},
        {"1000000000", 1000000000 * kKb},
        {"1000000000K", 1000000000 * kKb},
        {"976562M", 976562 * kKb * kKb},
        {"953G", 953 * kKb * kKb * kKb},
        {"1024000000KB", 1000000000 * kKb},
        {"1024000001KB", std::nullopt},
        {"954G", std::nullopt},
        {"976563M", std::nullopt},
        {"1000000001", std::nullopt},
        {"99999999999999999999999999K", std::nullopt},
        {"99999999999999999999999999GB", std::nullopt},
        {"0", std::nullopt},
        {"0K", std::nullopt},
        {"0KB", std::nullopt},
        {"0G", std::nullopt},
        // Every other form.
        {"", std::nullopt},
        {"K", std::nullopt},
        {"k", std::nullopt},
        {"12b", std::nullopt}, // GNU's 512-byte blocks
        {"12B", std::nullopt},
        {"12g", std::nullopt},
        {"12mb", std::nullopt},
        {"12Kb", std::nullopt},
        {"12Ki", std::nullopt},
        {"12kiB", std::nullopt},
        {"12T", std::nullopt},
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
        EXPECT_EQ(ParseSegmentSize(row.text), row.bytes) << "'" << row.text << "'";
}

TEST(SegmentSizeSyntax, SaysWhyASizeIsNotTaken) {
    // The refusal depends on where reading stops: "-5" has no leading digit and gets the whole
    // syntax, "12 K" has digits and then the unit ' K', blank included, and "0" and "954G" are
    // well formed but out of range.
    const struct {
        const char* text;
        const char* refusal;
    } cases[] = {
        {"12b", "GNU split reads 'b' as 512-byte blocks, which are not taken here: write K (1024 "
                "bytes) or KB (1000)"},
        {"1.5M", "it must be a whole number, with no fraction: 1536K, not 1.5M"},
        {"12T", "the unit 'T' is none of K, KiB or k (1024 bytes), KB or kB (1000), M, MiB or m "
                "(1024 K), MB (1000 KB), G or GiB (1024 M), GB (1000 MB)"},
        {"12 K", "the unit ' K' is none of K, KiB or k (1024 bytes), KB or kB (1000), M, MiB or m "
                 "(1024 K), MB (1000 KB), G or GiB (1024 M), GB (1000 MB)"},
        {"954G", "it must make 1 byte to 1000000000 KB (of 1024 bytes)"},
        {"0", "it must make 1 byte to 1000000000 KB (of 1024 bytes)"},
        {"-5", "it must be decimal digits, then optionally one unit: K, KiB or k (1024 bytes), KB "
               "or kB (1000), M, MiB or m (1024 K), MB (1000 KB), G or GiB (1024 M), GB (1000 "
               "MB); no unit is K"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        const SizeReading reading = ReadSegmentSize(row.text);
        EXPECT_FALSE(reading.bytes);
        EXPECT_EQ(reading.refusal, row.refusal);
    }
}

TEST(PartCountSyntax, TakesPlainDigitsFromOne) {
    // The top is the largest 32-bit signed value. A leading zero is taken here, a unit is not.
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
        EXPECT_EQ(ParsePartCount(row.text), row.bytes) << "'" << row.text << "'";
}

// segments is the count that segmentSize really gives, which can differ from parts.
struct PartsCase {
    std::uint64_t fileSize;
    std::int32_t parts;
    std::int32_t segmentSize; // KB
    std::uint64_t segments;
};

TEST(SegmentSizeForParts, IsTheSmallestWholeKbThatGivesNoMoreSegments) {
    // For 8193 bytes in 4 parts, 2 KB segments would make 5, so the size goes up to 3 KB and 3
    // segments do. The cap can break the promise of no more segments than parts: 2^40 bytes exceed
    // 1000000000 KB, so one part becomes two segments.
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
        // Widened before the multiplication, since 1000000000 * 1024 does not fit in 32 bits.
        EXPECT_EQ(SegmentCount(row.fileSize, std::int64_t{row.segmentSize} * 1024), row.segments);
    }
}

} // namespace
} // namespace partwright::cli
