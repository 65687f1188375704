/*
 * Pins down the rules for reading an integer from text, trimming, upper-casing and closing a
 * message with a full stop. The integer and full-stop tests walk tables of input and expected
 * result, and a mismatch prints its text in quotes so that rows differing only in spaces can be
 * told apart.
 */
#include <partwright/TextRules.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace partwright {
namespace {

struct IntegerCase {
    std::string text;
    // Empty when the text must be refused.
    std::optional<std::int32_t> expected;
};

TEST(IntegerSyntax, AcceptsAndRejects) {
    // Leading spaces pass, but a tab or anything after the digits is refused. Decimals must fit 32
    // signed bits; hex may fill all 32 and is read as two's complement, so $FFFFFFFF is -1 and its
    // negation 1, while $100000000 needs a 33rd bit.
    const IntegerCase cases[] = {
        {"3", 3},
        {"+3", 3},
        {"03", 3},
        {"007", 7},
        {"$3", 3},
        {"x3", 3},
        {"X3", 3},
        {"0x3", 3},
        {"0X3", 3},
        {"   3", 3},
        {"-1", -1},
        {"0", 0},
        {"-0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"$FFFFFFFF", -1},
        {"$ffffffff", -1},
        {"$7FFFFFFF", 2147483647},
        {"$80000000", -2147483647 - 1},
        {"$000000001", 1},
        {"-$1", -1},
        {"-$FFFFFFFF", 1},
        {"$1F", 31},
        {"3 ", std::nullopt},
        {"\t3", std::nullopt},
        {"3.0", std::nullopt},
        {"three", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"x", std::nullopt},
        {"$100000000", std::nullopt},
        {"+-3", std::nullopt},
        {"$G", std::nullopt},
        {"3a", std::nullopt},
        {"- 3", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseInteger(c.text), c.expected) << "text: \"" << c.text << "\"";
}

TEST(TextRules, TrimRemovesCodesUpTo32AtBothEnds) {
    EXPECT_EQ(Trim("  \treport.doc\t\r\n"), "report.doc");
    EXPECT_EQ(Trim(std::string("\x01 a b \x1f", 7)), "a b");
    EXPECT_EQ(Trim("   "), "");
    // Byte 0xE9 is negative where char is signed, so a signed comparison with 32 would trim it.
    EXPECT_EQ(Trim("\xe9t\xe9"), "\xe9t\xe9");
}

TEST(TextRules, UpperCaseChangesOnlyAtoZ) {
    EXPECT_EQ(UpperCaseAZ("file splitter"), "FILE SPLITTER");
    EXPECT_EQ(UpperCaseAZ("\xe9t\xe9 1.0_z"), "\xe9T\xe9 1.0_Z");
}

TEST(TextRules, FullStopRule) {
    // A question mark or colon still gets a full stop; a final space, exclamation mark or quote
    // does not, and empty text stays empty.
    const std::pair<std::string, std::string> cases[] = {
        {"Out of memory", "Out of memory."},
        {"Done!", "Done!"},
        {"Ends.", "Ends."},
        {"Ends ", "Ends "},
        {"Why?", "Why?."},
        {"Ratio:", "Ratio:."},
        {"9", "9."},
        {"quote\"", "quote\""},
        {"accent \xe9", "accent \xe9."},
        {"", ""},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(WithFullStop(text), shown) << "text: \"" << text << "\"";
}

} // namespace
} // namespace partwright
