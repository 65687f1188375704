#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace partwright {

// The text read in the code page that iconv calls codePage, in UTF-8;
// nullopt where a byte has no character there or the code page is unknown.
std::optional<std::string> CodePageToUtf8(std::string_view text, const std::string& codePage);

// UTF-8 text in the code page; nullopt where a character has no place there,
// the text is not UTF-8 or the code page is unknown.
std::optional<std::string> Utf8ToCodePage(std::string_view text, const std::string& codePage);

// The code pages that Windows writes file names in (its ANSI code pages),
// as iconv names them.
inline constexpr const char* kWindowsCodePages[] = {
    "CP1250", "CP1251", "CP1252", "CP1253", "CP1254", "CP1255", "CP1256",
    "CP1257", "CP1258", "CP874",  "CP932",  "CP936",  "CP949",  "CP950",
};

// The name line that a split writes for a file's name: in the code page
// where every character of it has a place there and no byte of it is one
// that the reader cuts a name line at, so that the set joins again on
// Windows, where names are read in that code page; else the name as it is.
// A name of ASCII only is the same in both.
std::string NameLineFor(std::string_view name, const std::string& codePage);

} // namespace partwright
