#pragma once

#include <partwright/testing/Descriptor.h>

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace partwright::testing {

struct RunOptions {
    std::string cwd = {};         // empty: the test's own folder
    long long fileSizeLimit = -1; // RLIMIT_FSIZE in bytes; -1 leaves it
    bool unprivileged = false;    // run as user and group 65534 (when we are root)

    RunOptions& InFolder(std::string folder) {
        cwd = std::move(folder);
        return *this;
    }
    RunOptions& LimitFileSize(long long bytes) {
        fileSizeLimit = bytes;
        return *this;
    }
    RunOptions& AsNobody() {
        unprivileged = true;
        return *this;
    }
};

struct Outcome {
    int exitCode = -1; // -1 when killed by a signal
    int signal = 0;
    std::string out;
    std::string err;
};
std::ostream& operator<<(std::ostream& stream, const Outcome& outcome);

// A program started with fork and exec, its standard input /dev/null; its
// standard output and error go to memory files, so that two children never
// block on a full pipe. A child still running when the object goes is killed.
class Child {
public:
    explicit Child(const std::vector<std::string>& argv, const RunOptions& options = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void Kill(int signal);
    Outcome Wait();

private:
    Descriptor m_out;
    Descriptor m_err;
    pid_t m_pid = -1;
};

Outcome RunProgram(const std::vector<std::string>& argv, const RunOptions& options = {});

// Waits for the child process pid to end, through interruptions, and tells
// how it ended: its exit code, or the signal that ended it (exitCode then
// -1); out and err empty. Throws std::system_error when there is no such
// child.
Outcome WaitForEnd(pid_t pid);

// The partwright-cli under test.
std::string CliPath();
// partwright-cli followed by the arguments.
std::vector<std::string> CliArgv(const std::vector<std::string>& arguments);
// The one runner of partwright-cli: argv[1] on are arguments, its two
// streams captured, so standard error is not a terminal.
Outcome RunCli(const std::vector<std::string>& arguments, const RunOptions& options = {});

// Runs it on a pseudo-terminal: standard output and error both go to the
// terminal, whose output (with "\n" turned into "\r\n") is returned in out.
// columns 0 leaves the terminal's width unset; onFirstOutput, when given, is
// called with the terminal's descriptor and the program's process once the
// program has written.
Outcome RunCliOnTerminal(const std::vector<std::string>& args, const std::filesystem::path& folder,
                         unsigned short columns = 0,
                         const std::function<void(int, pid_t)>& onFirstOutput = {});

// Sets the terminal's width, as a user resizing its window does.
void ResizeTerminal(int terminal, unsigned short columns);

// Empty when the unprivileged cases can run here; otherwise why not.
std::string UnprivilegedUnavailable();

// Empty where a test may run the program as a user who does not own the
// test's files (as root, able to become user 65534); otherwise why not. An
// ordinary user's run of the tests is its own files' owner, whom their
// permission bits mostly let in.
std::string AnotherUserUnavailable();

} // namespace partwright::testing
