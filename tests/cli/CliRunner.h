#pragma once

#include <sys/resource.h>

#include <filesystem>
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
};

// Runs the built partwright-cli with args (argv[1] on), capturing both
// streams in files, so standard error is not a terminal.
CliResult RunCli(const std::vector<std::string>& args, const CliOptions& options = {});

// Runs it on a pseudo-terminal: standard output and error both go to the
// terminal, whose output (with "\n" turned into "\r\n") is returned in out.
CliResult RunCliOnTerminal(const std::vector<std::string>& args,
                           const std::filesystem::path& folder);

// A fresh folder under the system's temporary folder, removed with its
// contents at the end of the test.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
// Reproducible pseudo-random bytes.
std::string RandomBytes(std::size_t size, unsigned seed);
// The names in a folder, sorted.
std::vector<std::string> FolderNames(const std::filesystem::path& folder);

} // namespace partwright::testing
