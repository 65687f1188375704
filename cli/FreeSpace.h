#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace partwright::cli {

struct RoomShortfall {
    std::string folder;      // where the set would go, as the user would name it
    std::uint64_t needed;    // bytes the set would take on that file system
    std::uint64_t available; // bytes free there for us, and those the set replaces
};

// Compares what a split of a file of sourceSize bytes into segments of
// segmentSize KB at basePath would take with the free space of the file
// system that holds basePath's folder. Segments of an earlier set at that
// base path, which the split replaces, count as free. Nullopt when the set
// fits or when the figures cannot be had (the split then finds out itself).
std::optional<RoomShortfall> CheckRoom(const std::string& basePath, std::uint64_t sourceSize,
                                       std::int32_t segmentSize);

} // namespace partwright::cli
