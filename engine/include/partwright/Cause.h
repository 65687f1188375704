#pragma once

#include <string>
#include <string_view>

namespace partwright {

// Why a file could not be used: a kind and, for the system's own error, its
// number. Code below the failures passes this up; its text is made in one
// place, Text(), so that no code compares message strings to learn what
// happened.
enum class CauseKind {
    None,          // nothing went wrong, or nothing is known
    System,        // the system's error, ErrorNumber()
    NotRegular,    // a FIFO, a device or a socket where a file was wanted
    InUse,         // another process holds the file locked
    IsTheSource,   // an output's name leads to the file being split
    IsTheMainFile, // an output's name leads to the set's main file
    IsASegment,    // an output is a segment of the set being joined
    // A symbolic link whose owner is neither us nor its folder's owner: a
    // link that someone else may have put in a folder they can write to.
    ForeignLink,
    Immutable,  // a file marked immutable (chattr +i), which not even root may replace
    AppendOnly, // a file marked append-only (chattr +a), which only grows
};

class Cause {
public:
    constexpr Cause() = default;
    static constexpr Cause System(int errorNumber) { return Cause(CauseKind::System, errorNumber); }
    static constexpr Cause NotRegular() { return Cause(CauseKind::NotRegular, 0); }
    static constexpr Cause InUse() { return Cause(CauseKind::InUse, 0); }
    static constexpr Cause IsTheSource() { return Cause(CauseKind::IsTheSource, 0); }
    static constexpr Cause IsTheMainFile() { return Cause(CauseKind::IsTheMainFile, 0); }
    static constexpr Cause IsASegment() { return Cause(CauseKind::IsASegment, 0); }
    static constexpr Cause ForeignLink() { return Cause(CauseKind::ForeignLink, 0); }
    static constexpr Cause Immutable() { return Cause(CauseKind::Immutable, 0); }
    static constexpr Cause AppendOnly() { return Cause(CauseKind::AppendOnly, 0); }

    constexpr CauseKind Kind() const noexcept { return m_kind; }
    // The system's error number; 0 for the other kinds.
    constexpr int ErrorNumber() const noexcept { return m_errorNumber; }
    // Whether this is the system's error errorNumber.
    constexpr bool Is(int errorNumber) const noexcept {
        return m_kind == CauseKind::System && m_errorNumber == errorNumber;
    }
    constexpr bool IsKnown() const noexcept { return m_kind != CauseKind::None; }

    // What a failure message says after the file's name: "No such file or
    // directory", "The file is in use by another process"...
    std::string Text() const;

    friend constexpr bool operator==(const Cause&, const Cause&) = default;

private:
    constexpr Cause(CauseKind kind, int errorNumber) : m_kind(kind), m_errorNumber(errorNumber) {}

    CauseKind m_kind = CauseKind::None;
    int m_errorNumber = 0;
};

// The system's description of an error number, with trailing blanks, control
// characters and full stops removed.
std::string SystemReason(int errorNumber);

// A system's error text as failure messages show it: trailing blanks,
// control characters and full stops removed.
std::string TrimmedReason(std::string_view text);

} // namespace partwright
