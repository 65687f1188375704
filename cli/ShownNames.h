#pragma once

#include <locale.h>

#include <string>
#include <string_view>

namespace partwright::cli {

// The user's character set (LC_ALL, LC_CTYPE, LANG), read once: what is
// text in it decides which bytes of a name are shown as they are. It is not
// made the program's own locale, so that nothing else changes with it.
locale_t UserCharacters();

// A name quoted as coreutils quotes names in its messages (ls
// --quoting-style=shell-escape-always): 'name'; "name" for one with a single
// quote and nothing else a shell takes apart; a control character or a byte
// that is no text in characters is escaped, as in 'vic'$'\033''tim'.
std::string QuotedName(std::string_view name, locale_t characters = UserCharacters());

// A name printed where today it stands without quotes: as it is when every
// character of it is text (and no control), else in QuotedName's form, so
// that a name that someone else gave can never drive the terminal.
std::string ShownName(std::string_view name, locale_t characters = UserCharacters());

// A message to print, which may hold names (the engine's texts put them in
// double quotes, some of ours in single ones): unchanged unless one of its
// bytes is no text; then the name around it is given in QuotedName's form,
// quotes and all, and a byte found outside any quotes is escaped with the
// word it stands in. The name that the message concerns, when known, is
// found as it is.
std::string ShownText(std::string_view text, std::string_view name = {},
                      locale_t characters = UserCharacters());

} // namespace partwright::cli
