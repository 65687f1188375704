/*
 * Describes what is wrong with a checksum list, as data first and as text on demand. Each factory
 * sets the kind through Of and fills in the fields which that kind needs; Problem switches on the
 * kind and puts those same fields into words, so a new kind needs a factory and a case that agree
 * on them. Problem gives a bare clause, for use inside another message, and Text makes a full
 * sentence of it with the list's path.
 */
#include <partwright/ChecksumListDamage.h>
#include <partwright/ChecksumListName.h>
#include <partwright/Paths.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace partwright {

namespace {

// A name shown in a problem text at most this long, and printable.
constexpr std::size_t kLongestShownName = 100;

// The count with its noun: 1 gives "1 segment", 0 gives "0 segments".
std::string Segments(std::int64_t count) {
    return std::to_string(count) + (count == 1 ? " segment" : " segments");
}

std::string Quoted(std::string_view name) {
    // The length is tested first, so a name of 101 bytes is turned down without a scan. The cast
    // matters where char is signed: the bytes of a UTF-8 letter would be negative there, pass for
    // control characters and hide a printable name.
    const bool printable =
        name.size() <= kLongestShownName && std::none_of(name.begin(), name.end(), [](char c) {
            return static_cast<unsigned char>(c) < 32 || c == 127;
        });
    if (!printable)
        return "another file";
    // Appended, not added with operator+, which GCC 12 warns about wrongly at -O3.
    std::string quoted = "\"";
    quoted.append(name).append("\"");
    return quoted;
}

ChecksumListDamage Of(ChecksumListDamage::Kind kind) {
    ChecksumListDamage damage;
    damage.kind = kind;
    return damage;
}

} // namespace

ChecksumListDamage ChecksumListDamage::Unreadable(Cause cause) {
    ChecksumListDamage damage = Of(Kind::Unreadable);
    damage.cause = cause;
    return damage;
}

// listed is the number of segments read from the list, count the main file's: 3 and 5 give "it
// lists 3 segments, the main file 5".
ChecksumListDamage ChecksumListDamage::EndsEarly(std::int64_t listed, std::int64_t count) {
    ChecksumListDamage damage = Of(Kind::EndsEarly);
    damage.listed = listed;
    damage.count = count;
    return damage;
}

ChecksumListDamage ChecksumListDamage::ListsMore(std::int64_t count) {
    ChecksumListDamage damage = Of(Kind::ListsMore);
    damage.count = count;
    return damage;
}

ChecksumListDamage ChecksumListDamage::FollowsMainFile(std::int64_t line) {
    ChecksumListDamage damage = Of(Kind::FollowsMainFile);
    damage.line = line;
    return damage;
}

ChecksumListDamage ChecksumListDamage::SegmentTwice(std::int64_t line, std::int64_t segment) {
    ChecksumListDamage damage = Of(Kind::SegmentTwice);
    damage.line = line;
    damage.segment = segment;
    return damage;
}

// name is what the line holds, so it goes through Quoted when shown; expected is the name due at
// that place and is shown as it is.
ChecksumListDamage ChecksumListDamage::OutOfPlace(std::int64_t line, std::string name,
                                                  std::string expected) {
    ChecksumListDamage damage = Of(Kind::OutOfPlace);
    damage.line = line;
    damage.name = std::move(name);
    damage.expected = std::move(expected);
    return damage;
}

// The recovery file's number is kept in segment; only the kind tells Problem to call it a recovery
// file and not a segment.
ChecksumListDamage ChecksumListDamage::RecoveryOutOfPlace(std::int64_t line, std::int64_t number,
                                                          std::string expected) {
    ChecksumListDamage damage = Of(Kind::RecoveryOutOfPlace);
    damage.line = line;
    damage.segment = number;
    damage.expected = std::move(expected);
    return damage;
}

ChecksumListDamage ChecksumListDamage::RecoveryTwice(std::int64_t line, std::int64_t number) {
    ChecksumListDamage damage = Of(Kind::RecoveryTwice);
    damage.line = line;
    damage.segment = number;
    return damage;
}

ChecksumListDamage ChecksumListDamage::SegmentAfterRecovery(std::int64_t line) {
    ChecksumListDamage damage = Of(Kind::SegmentAfterRecovery);
    damage.line = line;
    return damage;
}

ChecksumListDamage ChecksumListDamage::NamesNoFileOfTheSet() {
    return Of(Kind::NamesNoFileOfTheSet);
}

ChecksumListDamage ChecksumListDamage::Changed() {
    return Of(Kind::Changed);
}

std::string ChecksumListDamage::Problem() const {
    const std::string lineText = "line " + std::to_string(line);
    // Without a default case, a compiler that checks switches over enums can point out a kind that
    // has no text here.
    switch (kind) {
    case Kind::Unreadable:
        return "it cannot be read (" + cause.Text() + ")";
    case Kind::EndsEarly:
        return "it lists " + Segments(listed) + ", the main file " + std::to_string(count);
    case Kind::ListsMore:
        return "it lists more than the main file's " + Segments(count);
    case Kind::FollowsMainFile:
        return lineText + " follows the main file's line";
    case Kind::SegmentTwice:
        return lineText + " names segment " + std::to_string(segment) + " a second time";
    case Kind::OutOfPlace:
        return lineText + " names " + Quoted(name) + " where \"" + expected + "\" belongs";
    case Kind::RecoveryOutOfPlace:
        return lineText + " names recovery file " + std::to_string(segment) + " where \"" +
               expected + "\" belongs";
    case Kind::RecoveryTwice:
        return lineText + " names recovery file " + std::to_string(segment) + " a second time";
    case Kind::SegmentAfterRecovery:
        return lineText + " names a segment after the recovery files";
    case Kind::NamesNoFileOfTheSet:
        return texts::kNamesNoFileOfTheSet;
    case Kind::Changed:
        // Changed shares the return after the switch, which also gives a value that matches no
        // case some text.
        break;
    }
    return "it changed while it was read";
}

// The full stop is added here, so the clauses in Problem have to come without one.
std::string ChecksumListDamage::Text(const std::string& listPath) const {
    return "Checksum list \"" + FullPath(listPath) + "\" is damaged: " + Problem() + ".";
}

} // namespace partwright
