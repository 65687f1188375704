#pragma once

#include <string>

namespace partwright {

// Sets made on Windows write the name line in the system's code page, as
// iconv names it: this one where the program names none.
inline constexpr const char* kDefaultCodePage = "CP1252";

// Where a user names another code page (CP1250, say). The engine reads no
// environment: the program that runs it reads the variable and hands the
// choice to each operation.
inline constexpr const char* kCodePageVariable = "PARTWRIGHT_CODEPAGE";

// The code page that the variable's value (null where it is not set) chooses:
// the value, or the default where it is unset or empty.
std::string ChosenCodePage(const char* value);

} // namespace partwright
