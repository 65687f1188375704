#pragma once

#include "sha256/Sha256.h"

#include <optional>
#include <string>
#include <string_view>

namespace partwright {

// A line of a checksum list as sha256sum -c reads it: the digest and the
// file's name.
struct ListedFile {
    Digest digest{};
    std::string name;
};

// Reads the lines of one list in turn, by sha256sum -c's own rules (GNU
// coreutils 9.1): "DIGEST  NAME" or "DIGEST *NAME" (binary mode), blanks and
// tabs before it, the digest in either case, a backslash first where the
// name holds escapes (\\, \n, \r), the tagged form "SHA256 (NAME) = DIGEST",
// and the form with one blank ("DIGEST NAME") where the list's first such
// line has it. A name ends at a NUL byte.
class ChecksumLineSyntax {
public:
    // line: without its LF and without one CR before it. nullopt for a line
    // that sha256sum passes over: empty, a comment ("#" first) or not a
    // checksum line (it warns of those).
    std::optional<ListedFile> Read(std::string_view line);

private:
    // Whether the list's lines have one blank between digest and name:
    // decided by the first line that tells.
    enum class Blanks { Unknown, Two, One };
    Blanks m_blanks = Blanks::Unknown;
};

} // namespace partwright
