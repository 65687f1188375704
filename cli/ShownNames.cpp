#include "ShownNames.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace partwright::cli {

namespace {

// The thread judges characters in a locale for as long as this lives.
class InLocale {
public:
    explicit InLocale(locale_t characters) : m_previous(::uselocale(characters)) {}
    ~InLocale() { ::uselocale(m_previous); }
    InLocale(const InLocale&) = delete;
    InLocale& operator=(const InLocale&) = delete;

private:
    locale_t m_previous;
};

// One character of a name, or one byte that is none.
struct Character {
    std::size_t length = 1;
    bool text = true;       // shown as it is; else each byte escaped
    bool compatible = true; // may stand as it is between double quotes too
};

bool IsAsciiPrintable(unsigned char c) {
    return c >= 0x20 && c < 0x7f;
}

// Whether a shell takes the ASCII character c apart from those around it,
// so that a name holding it cannot be shown in double quotes unescaped.
bool IsShellSpecial(unsigned char c, std::size_t at, std::size_t nameLength) {
    switch (c) {
    case '#':
    case '~':
        return at != 0;
    case '{':
    case '}':
        return nameLength != 1;
    case '!':
    case '"':
    case '$':
    case '&':
    case '(':
    case ')':
    case '*':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '[':
    case '\\':
    case '^':
    case '`':
    case '|':
        return true;
    default:
        return false;
    }
}

// The character at name[at], judged in the thread's locale.
Character At(std::string_view name, std::size_t at) {
    const auto c = static_cast<unsigned char>(name[at]);
    if (IsAsciiPrintable(c))
        return {1, true, !IsShellSpecial(c, at, name.size())};
    if (MB_CUR_MAX == 1) {
        const bool text = std::isprint(c) != 0;
        return {1, text, text};
    }
    std::mbstate_t state{};
    wchar_t wide = 0;
    const std::size_t length = std::mbrtowc(&wide, name.data() + at, name.size() - at, &state);
    if (length == static_cast<std::size_t>(-2)) // cut off at the end: all of it escaped
        return {name.size() - at, false, false};
    if (length == static_cast<std::size_t>(-1) || length == 0)
        return {1, false, false};
    const bool text = std::iswprint(static_cast<wint_t>(wide)) != 0;
    return {length, text, text};
}

std::size_t FirstNonText(std::string_view text, std::size_t from) {
    for (std::size_t at = from; at < text.size();) {
        const Character character = At(text, at);
        if (!character.text)
            return at;
        at += character.length;
    }
    return std::string_view::npos;
}

// A byte as a shell's $'...' writes it.
void AppendEscaped(std::string& out, unsigned char byte) {
    static constexpr std::string_view kNamed = "\a\b\f\n\r\t\v";
    static constexpr std::string_view kLetters = "abfnrtv";
    out += '\\';
    if (const std::size_t named = kNamed.find(static_cast<char>(byte));
        named != std::string_view::npos && byte != 0) {
        out += kLetters[named];
        return;
    }
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

bool OpensQuotation(std::string_view text, std::size_t at) {
    return at == 0 || text[at - 1] == ' ' || text[at - 1] == '(';
}

bool ClosesQuotation(std::string_view text, std::size_t at) {
    return at + 1 == text.size() ||
           std::string_view(" .,:;)").find(text[at + 1]) != std::string_view::npos;
}

// Where each quotation in a text may close, kind by kind: double quotes, as
// the engine's texts put them around names, and single ones.
class Closings {
public:
    explicit Closings(std::string_view text) {
        for (std::size_t at = 0; at < text.size(); ++at) {
            if ((text[at] == '"' || text[at] == '\'') && ClosesQuotation(text, at))
                (text[at] == '"' ? m_double : m_single).push_back(at);
        }
    }
    // The first closing quote of that kind after at, or npos.
    std::size_t After(char quote, std::size_t at) const {
        const std::vector<std::size_t>& closings = quote == '"' ? m_double : m_single;
        const auto found = std::upper_bound(closings.begin(), closings.end(), at);
        return found == closings.end() ? std::string_view::npos : *found;
    }

private:
    std::vector<std::size_t> m_double;
    std::vector<std::size_t> m_single;
};

// The part of text around the byte at bad that names something: the nearest
// quotation around it that closes after it (a quote inside the name may open
// none), [first, last) taking the quotes in; else the word it stands in.
struct Span {
    std::size_t first;
    std::size_t last;
    std::string_view name;
};

Span NameAround(std::string_view text, const Closings& closings, std::size_t from,
                std::size_t bad) {
    for (std::size_t open = bad; open-- > from;) {
        if ((text[open] != '"' && text[open] != '\'') || !OpensQuotation(text, open))
            continue;
        if (const std::size_t close = closings.After(text[open], bad);
            close != std::string_view::npos)
            return {open, close + 1, text.substr(open + 1, close - open - 1)};
    }
    const std::size_t blank = text.substr(from, bad - from).rfind(' ');
    const std::size_t first = blank == std::string_view::npos ? from : from + blank + 1;
    const std::size_t end = text.find(' ', bad);
    const std::size_t last = end == std::string_view::npos ? text.size() : end;
    return {first, last, text.substr(first, last - first)};
}

} // namespace

locale_t UserCharacters() {
    static const locale_t characters = [] {
        locale_t chosen = ::newlocale(LC_CTYPE_MASK, "", locale_t{});
        // A locale that is not installed leaves the program's: C's.
        return chosen ? chosen : ::newlocale(LC_CTYPE_MASK, "C", locale_t{});
    }();
    return characters;
}

std::string QuotedName(std::string_view name, locale_t characters) {
    const InLocale judged(characters);
    std::string quoted(1, '\'');
    bool escaping = false;
    bool singleQuote = false;
    bool compatible = true;
    for (std::size_t at = 0; at < name.size();) {
        const Character character = At(name, at);
        const std::string_view bytes = name.substr(at, character.length);
        compatible = compatible && character.compatible;
        if (!character.text) {
            if (!escaping)
                quoted += "'$'";
            escaping = true;
            for (const char byte : bytes)
                AppendEscaped(quoted, static_cast<unsigned char>(byte));
        } else if (bytes == "'") {
            singleQuote = true;
            quoted += "'\\''";
            escaping = false;
        } else {
            if (escaping)
                quoted += "''";
            escaping = false;
            quoted += bytes;
        }
        at += character.length;
    }
    // "it's": shorter than 'it'\''s', and the same to a shell.
    if (singleQuote && compatible)
        return "\"" + std::string(name) + "\"";
    quoted += '\'';
    return quoted;
}

std::string ShownName(std::string_view name, locale_t characters) {
    const InLocale judged(characters);
    if (FirstNonText(name, 0) == std::string_view::npos)
        return std::string(name);
    return QuotedName(name, characters);
}

std::string ShownText(std::string_view text, std::string_view name, locale_t characters) {
    const InLocale judged(characters);
    if (FirstNonText(text, 0) == std::string_view::npos)
        return std::string(text);
    std::string known(text);
    if (!name.empty() && FirstNonText(name, 0) != std::string_view::npos) {
        const std::string inQuotes = "\"" + std::string(name) + "\"";
        const std::string quoted = QuotedName(name, characters);
        for (std::size_t at = known.find(inQuotes); at != std::string::npos;
             at = known.find(inQuotes, at + quoted.size()))
            known.replace(at, inQuotes.size(), quoted);
    }
    const std::string_view rest = known;
    const Closings closings(rest);
    std::string shown;
    std::size_t done = 0;
    for (std::size_t bad = FirstNonText(rest, done); bad != std::string_view::npos;
         bad = FirstNonText(rest, done)) {
        const Span span = NameAround(rest, closings, done, bad);
        shown.append(rest.substr(done, span.first - done));
        shown += QuotedName(span.name, characters);
        done = span.last;
    }
    shown.append(rest.substr(done));
    return shown;
}

} // namespace partwright::cli
