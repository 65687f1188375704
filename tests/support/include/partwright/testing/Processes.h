#pragma once

#include <partwright/testing/Descriptor.h>

#include <sys/types.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace partwright::testing {

struct RunOptions {
    std::string cwd;              // empty: the test's own folder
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

// The partwright-cli under test.
std::string CliPath();
// partwright-cli followed by the arguments.
std::vector<std::string> CliArgv(const std::vector<std::string>& arguments);
Outcome RunCli(const std::vector<std::string>& arguments, const RunOptions& options = {});

// Empty when the unprivileged cases can run here; otherwise why not.
std::string UnprivilegedUnavailable();

} // namespace partwright::testing
