/*
 * Builds and takes apart the file names of a set, which are a base path plus a fixed ending, with
 * a number between them for segments and recovery files. Numbered writes the numbered form and
 * ReadNumbered accepts just that spelling, so each number has one name and a name that is read can
 * be rebuilt exactly. The exported functions mostly choose the ending. All of this is work on
 * strings: no file is looked at.
 */
#include <partwright/SetNames.h>
#include <partwright/TextRules.h>

namespace partwright {

namespace {

constexpr std::string_view kSegmentEnding = ".fss";
constexpr std::string_view kMainFileEnding = ".fsm";
constexpr std::string_view kChecksumListEnding = ".sha256sums";
constexpr std::string_view kRecoveryEnding = ".fsr";

std::string Numbered(const std::string& basePath, std::int32_t number, std::string_view ending) {
    std::string name = basePath;
    name += '.';
    name += std::to_string(number);
    name += ending;
    return name;
}

struct ReadName {
    std::string_view basePath; // within the name read
    std::int32_t number;
};

// base path "." number ending, the number written as Numbered writes it.
std::optional<ReadName> ReadNumbered(std::string_view name, std::string_view ending) {
    if (!name.ends_with(ending))
        return std::nullopt;
    const std::string_view stem = name.substr(0, name.size() - ending.size());
    // The last dot splits off the number, so the base path may hold dots itself: "a.b.12.fss" has
    // the stem "a.b.12" and gives "a.b" and 12.
    const std::size_t dot = stem.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    const std::string_view digits = stem.substr(dot + 1);
    const auto number = ParseInteger(digits);
    // The integer syntax takes more than a name holds ("03", "+3", "$3").
    if (!number || *number < 1 || std::to_string(*number) != digits)
        return std::nullopt;
    // The base path may come out empty: ".3.fss" reads as "" and 3.
    return ReadName{stem.substr(0, dot), *number};
}

std::optional<std::int32_t> NumberIn(std::string_view name, std::string_view setName,
                                     std::string_view ending) {
    // Without a copy of the name: a folder's listing reads every name in it.
    const auto read = ReadNumbered(name, ending);
    // An exact comparison, case included. setName must carry a folder just where name does, so a
    // bare name from a listing needs the set's bare name.
    if (!read || read->basePath != setName)
        return std::nullopt;
    return read->number;
}

} // namespace

std::string SegmentFileName(const std::string& basePath, std::int32_t number) {
    return Numbered(basePath, number, kSegmentEnding);
}

std::string MainFileName(const std::string& basePath) {
    std::string name = basePath;
    name += kMainFileEnding;
    return name;
}

std::string ChecksumListName(const std::string& basePath) {
    std::string name = basePath;
    name += kChecksumListEnding;
    return name;
}

std::string RecoveryFileName(const std::string& basePath, std::int32_t number) {
    return Numbered(basePath, number, kRecoveryEnding);
}

// The base path is copied here, so the result stays valid after the string behind name is gone.
std::optional<NumberedName> ReadSegmentFileName(std::string_view name) {
    if (const auto read = ReadNumbered(name, kSegmentEnding))
        return NumberedName{std::string(read->basePath), read->number};
    return std::nullopt;
}

std::optional<NumberedName> ReadRecoveryFileName(std::string_view name) {
    if (const auto read = ReadNumbered(name, kRecoveryEnding))
        return NumberedName{std::string(read->basePath), read->number};
    return std::nullopt;
}

std::optional<std::int32_t> SegmentNumberIn(std::string_view name, std::string_view setName) {
    return NumberIn(name, setName, kSegmentEnding);
}

std::optional<std::int32_t> RecoveryNumberIn(std::string_view name, std::string_view setName) {
    return NumberIn(name, setName, kRecoveryEnding);
}

std::optional<std::string_view> BasePathOfMainFile(std::string_view mainFileName) {
    // The test on size refuses a name that is the ending alone, so the base path given back is
    // never empty.
    if (mainFileName.size() <= kMainFileEnding.size() || !mainFileName.ends_with(kMainFileEnding))
        return std::nullopt;
    // A view into the argument, valid no longer than the caller's string.
    return mainFileName.substr(0, mainFileName.size() - kMainFileEnding.size());
}

} // namespace partwright
