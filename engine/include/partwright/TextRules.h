#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace partwright {

// Removes every character of code 32 or less from both ends.
std::string_view Trim(std::string_view text);

// Upper-cases the letters a to z and nothing else.
std::string UpperCaseAZ(std::string_view text);

// The integer syntax shared by the main file's count line and the window's
// spin box: leading blanks (code 32 only), one optional sign, then decimal
// digits or, after "$", "x", "X", "0x" or "0X", up to eight significant
// hexadecimal digits that may use all 32 bits ($FFFFFFFF is -1). Nothing may
// follow the digits; a decimal value must fit in a signed 32-bit integer.
std::optional<std::int32_t> ParseInteger(std::string_view text);

// The general failure report's rule: a full stop is appended when the text
// is not empty and its last byte, unsigned, is above '.'.
std::string WithFullStop(std::string_view message);

} // namespace partwright
