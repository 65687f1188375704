/*
 * Parses a line of a checksum list into a digest and a name, or gives nullopt. Read skips the
 * blanks in front, notes a leading backslash and then takes the tagged branch, through Tagged, or
 * the plain one; both end in Listed, which joins digest and name and undoes the escapes. The blank
 * form found is kept in m_blanks from line to line, so one object must read the lines of one list,
 * from its top.
 */
#include "format/ChecksumLineSyntax.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace partwright {

namespace {

constexpr std::string_view kTag = "SHA256";
constexpr std::size_t kDigestDigits = 64;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    return at;
}

// The digest in either case, exactly 64 digits.
std::optional<Digest> DigestOf(std::string_view text) {
    if (text.size() != kDigestDigits)
        return std::nullopt;
    std::array<char, kDigestDigits> lower;
    // tolower is undefined for a negative char, hence the way through unsigned char.
    std::transform(text.begin(), text.end(), lower.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    return ParseHexDigest(std::string_view(lower.data(), lower.size()));
}

// The name with its escapes undone; nullopt for an escape sha256sum refuses.
std::optional<std::string> Unescaped(std::string_view name) {
    std::string plain;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '\\') {
            plain += name[i];
            continue;
        }
        // Moves on to the escaped character, which the loop then steps past. A backslash at the
        // very end escapes nothing, so the name is refused.
        if (++i == name.size())
            return std::nullopt;
        switch (name[i]) {
        case '\\':
            plain += '\\';
            break;
        case 'n':
            plain += '\n';
            break;
        case 'r':
            plain += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return plain;
}

std::optional<ListedFile> Listed(std::optional<Digest> digest, std::string_view name,
                                 bool escaped) {
    if (!digest)
        return std::nullopt;
    ListedFile listed{*digest, std::string(name)};
    if (escaped) {
        auto plain = Unescaped(name);
        if (!plain)
            return std::nullopt;
        listed.name = std::move(*plain);
    }
    return listed;
}

// "NAME) = DIGEST", after "SHA256 (": the name runs to the last ")".
std::optional<ListedFile> Tagged(std::string_view rest, bool escaped) {
    const std::size_t close = rest.rfind(')');
    if (close == std::string_view::npos)
        return std::nullopt;
    std::size_t at = SkipBlanks(rest, close + 1);
    if (at == rest.size() || rest[at] != '=')
        return std::nullopt;
    at = SkipBlanks(rest, at + 1);
    // All that is left must be the digest: one blank after it makes 65 characters, which DigestOf
    // refuses.
    return Listed(DigestOf(rest.substr(at)), rest.substr(0, close), escaped);
}

} // namespace

std::optional<ListedFile> ChecksumLineSyntax::Read(std::string_view line) {
    if (line.empty() || line.front() == '#')
        return std::nullopt;
    // Without a NUL, find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('\0'));
    std::size_t at = SkipBlanks(line, 0);
    const bool escaped = at < line.size() && line[at] == '\\';
    if (escaped)
        ++at;
    // The tag's S is no hex digit, so a line that starts with the tag cannot be in the plain form
    // and is given up where its "(" is missing.
    if (line.substr(at).starts_with(kTag)) {
        at += kTag.size();
        if (at < line.size() && line[at] == ' ')
            ++at;
        if (at == line.size() || line[at] != '(')
            return std::nullopt;
        return Tagged(line.substr(at + 1), escaped);
    }
    // The digest, a blank and at least one byte of name.
    if (line.size() - at < kDigestDigits + 2)
        return std::nullopt;
    const std::string_view digits = line.substr(at, kDigestDigits);
    at += kDigestDigits;
    if (!IsBlank(line[at]))
        return std::nullopt;
    const auto digest = DigestOf(digits);
    if (!digest)
        return std::nullopt;
    ++at;
    // at is now past the first blank. A second blank or a "*" marks the other form, except as the
    // last byte, which must be the name itself: "DIGEST *" names the file "*".
    const bool oneBlank = line.size() - at == 1 || (line[at] != ' ' && line[at] != '*');
    if (oneBlank) {
        // Never both forms in one list, so that a name with a blank or a "*"
        // in front cannot pass for another.
        if (m_blanks == Blanks::Two)
            return std::nullopt;
        m_blanks = Blanks::One;
    } else if (m_blanks != Blanks::One) {
        // Not reached once the list has the one-blank form; the second character then stays in the
        // name, so that after "DIGEST a" the line "DIGEST *b" names "*b".
        m_blanks = Blanks::Two;
        ++at;
    }
    return Listed(digest, line.substr(at), escaped);
}

} // namespace partwright
