#pragma once

#include <partwright/testing/Files.h>
#include <partwright/testing/TempFolder.h>

#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace partwright::testing {

struct CliResult {
    int status = -1; // the exit status, or 128 + the signal that ended it
    bool signaled = false;
    std::string out; // standard output
    std::string err; // standard error
};

struct CliOptions {
    std::filesystem::path folder{};        // the working folder; empty: the test's own
    std::optional<rlim_t> fileSizeLimit{}; // RLIMIT_FSIZE for the run, in bytes
    bool unprivileged = false;             // as user and group 65534, when we are root
};

// Empty when a run as nobody can be made here; otherwise why not (the
// support library's, declared here beside the runner that uses it).
std::string UnprivilegedUnavailable();

// Runs the built partwright-cli with args (argv[1] on) through the shared
// runner, its two streams captured, so standard error is not a terminal.
CliResult RunCli(const std::vector<std::string>& args, const CliOptions& options = {});

// Runs it on a pseudo-terminal: standard output and error both go to the
// terminal, whose output (with "\n" turned into "\r\n") is returned in out.
// columns 0 leaves the terminal's width unset; onFirstOutput, when given, is
// called with the terminal's descriptor and the program's process once the
// program has written.
CliResult RunCliOnTerminal(const std::vector<std::string>& args,
                           const std::filesystem::path& folder, unsigned short columns = 0,
                           const std::function<void(int, pid_t)>& onFirstOutput = {});

// Sets the terminal's width, as a user resizing its window does.
void ResizeTerminal(int terminal, unsigned short columns);

} // namespace partwright::testing
