#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace partwright::testing {

// The whole file, or nullopt when it cannot be read or is not a regular
// file; never blocks on a FIFO a test left in a file's place.
std::optional<std::string> ReadBytes(const std::string& path);
// The whole file; throws when it cannot be read, so that a missing output
// fails the test instead of comparing as empty.
std::string ReadFile(const std::string& path);
// Creates or replaces the file; throws on any failure.
void WriteBytes(const std::string& path, const std::string& bytes);
void AppendBytes(const std::string& path, const std::string& bytes);
// The same bytes for the same seed, on every machine.
std::string RandomBytes(std::size_t size, std::uint32_t seed);

// True when something of that name exists (a dangling link counts).
bool Exists(const std::string& path);
// The names in the folder, sorted, without "." and ".."; none when it cannot
// be read.
std::vector<std::string> ListFolder(const std::string& folder);
// The same for a folder open as folderFd, which stays open: for paths longer
// than PATH_MAX.
std::vector<std::string> ListFolder(int folderFd);

// What a tree holds: relative path -> kind, mode and content, for showing
// that an operation changed nothing outside the files it may touch.
using TreeSnapshot = std::map<std::string, std::string>;
TreeSnapshot Snapshot(const std::string& folder);

} // namespace partwright::testing
