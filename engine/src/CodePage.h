#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace partwright {

// Sets made on Windows write the name line in the system's code page:
// CP1252 unless the environment variable PARTWRIGHT_CODEPAGE names another
// that iconv knows (CP1250, say).
std::string CodePage();

// The text read in the code page, in UTF-8; nullopt where a byte has no
// character there or the code page is unknown.
std::optional<std::string> CodePageToUtf8(std::string_view text);

// UTF-8 text in the code page; nullopt where a character has no place there,
// the text is not UTF-8 or the code page is unknown.
std::optional<std::string> Utf8ToCodePage(std::string_view text);

// The name line that a split writes for a file's name: in the code page
// where every character of it has a place there, so that the set joins
// again on Windows, where names are read in that code page; else the name
// as it is. A name of ASCII only is
// the same in both.
std::string NameLineFor(std::string_view name);

// The name that a join takes from the name line's name, for the segments and
// the recreated file alike: as it stands, unless no first segment stands
// under it in folder ("" is the current folder; else it ends in a slash)
// and one stands under the name read in the code page. Where neither has
// one (a set of no segments), the name read in the code page if the name as
// it stands is not UTF-8.
std::string NameAsFound(const std::string& folder, const std::string& name);

} // namespace partwright
