#pragma once

#include <string>
#include <string_view>

namespace partwright {

// Where a split cuts the file-name part of its base path: the platform's
// folder separator, so that a main file never carries the user's folders.
inline constexpr std::string_view kWriterDelimiters = "/";
// Where a join cuts the main file's name line: main files written on
// Windows use the backslash and the drive colon.
inline constexpr std::string_view kReaderDelimiters = "\\:/";
// Where the main file's own path (a path of this machine) is cut.
inline constexpr std::string_view kFolderDelimiters = "/";

// Everything after the last delimiter; the whole path if there is none.
std::string_view FileNamePart(std::string_view path, std::string_view delimiters);

// Everything up to and including the last delimiter; empty if there is none.
std::string_view FolderPart(std::string_view path, std::string_view delimiters);

// name in folder: the two joined with a slash, none added where folder is
// empty or ends in one.
std::string PathInFolder(std::string_view folder, std::string_view name);

// The path made absolute against the current folder, lexically (no link is
// followed), as failure texts show it.
std::string FullPath(const std::string& path);

} // namespace partwright
