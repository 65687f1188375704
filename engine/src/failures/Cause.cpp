/*
 * Turns a cause into the reason shown to the user: fixed words for the kinds found by the
 * program's own checks, and the system's text, trimmed at its end, for an error number.
 */
#include <partwright/Cause.h>

#include <string.h>

namespace partwright {

std::string Cause::Text() const {
    switch (m_kind) {
    case CauseKind::System:
        return SystemReason(m_errorNumber);
    case CauseKind::NotRegular:
        return "Not a regular file";
    case CauseKind::InUse:
        return "The file is in use by another process";
    case CauseKind::IsTheSource:
        return "It is the file being split";
    case CauseKind::IsTheMainFile:
        return "It is the set's main file";
    case CauseKind::IsASegment:
        return "It is a segment of the set being joined";
    case CauseKind::ForeignLink:
        return "It is a symbolic link of another user";
    case CauseKind::Immutable:
        return "The file is marked immutable";
    case CauseKind::AppendOnly:
        return "The file is marked append-only";
    case CauseKind::None:
        break;
    }
    // Reached for None, and for a value that has no case above.
    return "Unknown reason";
}

std::string TrimmedReason(std::string_view text) {
    while (!text.empty()) {
        const unsigned char last = static_cast<unsigned char>(text.back());
        // Spaces, control characters and full stops go from the end: "Not found. " gives "Not
        // found", and "..." gives an empty text. As unsigned, bytes of 128 and more count as
        // letters and stay.
        if (last > ' ' && last != '.' && last != 127)
            break;
        text.remove_suffix(1);
    }
    return std::string(text);
}

std::string SystemReason(int errorNumber) {
    char buffer[256];
    // The GNU strerror_r, which may return a static text instead of buffer.
    return TrimmedReason(::strerror_r(errorNumber, buffer, sizeof buffer));
}

} // namespace partwright
