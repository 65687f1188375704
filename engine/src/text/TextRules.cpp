/*
 * Trims, upper-cases and parses text byte by byte with fixed ASCII ranges, so that no locale
 * changes a result. ParseInteger strips leading spaces and one sign, picks hexadecimal or decimal
 * by the prefix and hands the digits to one of two helpers. A nullopt from either, for an empty,
 * malformed or too large number, goes on to the caller.
 */
#include <partwright/TextRules.h>

namespace partwright {

namespace {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::uint32_t> ParseHexDigits(std::string_view digits) {
    if (digits.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    int significant = 0;
    for (char c : digits) {
        const int digit = HexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        // Leading zeros do not count: "$0000000001" has one significant digit and gives 1.
        if (significant > 0 || digit != 0)
            ++significant;
        // A ninth significant digit no longer fits in 32 bits.
        if (significant > 8)
            return std::nullopt;
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return value;
}

std::optional<std::int32_t> ParseDecimalDigits(std::string_view digits, bool negative) {
    if (digits.empty())
        return std::nullopt;
    // The negative side reaches one further: "-2147483648" parses, "2147483648" does not.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked after each digit, so that value never nears the end of 64 bits, however long the
        // text.
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

} // namespace

std::string_view Trim(std::string_view text) {
    // Without the cast, bytes of UTF-8 characters would be negative where char is signed, and be
    // trimmed.
    auto isTrimmed = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && isTrimmed(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isTrimmed(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string UpperCaseAZ(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

std::optional<std::int32_t> ParseInteger(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }

    std::string_view hexDigits;
    bool hex = true;
    // The sign stands before the prefix: "-$10" gives -16.
    if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X'))
        hexDigits = text.substr(1);
    else if (text.starts_with("0x") || text.starts_with("0X"))
        hexDigits = text.substr(2);
    else
        hex = false;

    if (!hex)
        return ParseDecimalDigits(text, negative);
    const auto bits = ParseHexDigits(hexDigits);
    if (!bits)
        return std::nullopt;
    // Negation wraps in 32 bits, as the value itself does.
    const std::uint32_t value = negative ? 0u - *bits : *bits;
    // The upper half of the 32-bit range comes out negative: "$FFFFFFFF" gives -1.
    return static_cast<std::int32_t>(value);
}

std::string WithFullStop(std::string_view message) {
    std::string result(message);
    // Compares byte values: letters, digits and UTF-8 bytes lie above '.', while an ending such as
    // '!' or ')' lies below and stays as it is.
    if (!result.empty() && static_cast<unsigned char>(result.back()) > '.')
        result += '.';
    return result;
}

} // namespace partwright
