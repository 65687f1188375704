#pragma once

#include <string>

namespace partwright::cli {

// The one-line synopsis printed after a usage error.
extern const char* const kUsageLine;
// The text of --help.
extern const char* const kHelpText;

// The text of --version: the program, its version and its licence, in the
// lines that GNU tools print.
std::string VersionText(const std::string& version);

} // namespace partwright::cli
