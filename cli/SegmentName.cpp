#include "SegmentName.h"

#include <partwright/MainFile.h>
#include <partwright/Paths.h>
#include <partwright/TextRules.h>

#include <string_view>

namespace partwright::cli {

std::optional<std::string> MainFileOfSegment(const std::string& path) {
    constexpr std::string_view kSuffix = ".fss";
    if (!path.ends_with(kSuffix))
        return std::nullopt;
    const std::string_view stem = std::string_view(path).substr(0, path.size() - kSuffix.size());
    const std::size_t dot = stem.rfind('.');
    if (dot == std::string_view::npos ||
        FileNamePart(stem.substr(0, dot), kFolderDelimiters).empty())
        return std::nullopt;
    const std::string_view digits = stem.substr(dot + 1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const auto number = ParseInteger(digits);
    const std::string base(stem.substr(0, dot));
    // Only the name that a split writes for that number ("03" is not 3).
    if (!number || *number < 1 || SegmentFileName(base, *number) != path)
        return std::nullopt;
    return MainFileName(base);
}

} // namespace partwright::cli
