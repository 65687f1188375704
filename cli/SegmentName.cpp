/*
 * Finds a set's main file from a segment's path: it parses the segment's name, then builds the
 * main file's name on the same base path.
 */
#include "SegmentName.h"

#include <partwright/Paths.h>
#include <partwright/SetNames.h>

namespace partwright::cli {

std::optional<std::string> MainFileOfSegment(const std::string& path) {
    const auto segment = ReadSegmentFileName(path);
    // ".3.fss" names no file's segment.
    if (!segment || FileNamePart(segment->basePath, kFolderDelimiters).empty())
        return std::nullopt;
    return MainFileName(segment->basePath);
}

} // namespace partwright::cli
