/*
 * Runs the program either through the shared runner with captured streams or on a pseudo-terminal,
 * and reports both in the same result form. On a terminal, the parent reads until the child's side
 * closes, gives up its descriptor and then reaps the child.
 */
#include "CliRunner.h"

#include <partwright/testing/Descriptor.h>
#include <partwright/testing/Processes.h>

#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace partwright::testing {

namespace {

// Reads errno, so call it straight after the failing call, before anything else can change it.
[[noreturn]] void ThrowSystemError(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Reaps the child and adds its status to the output already gathered. A signal becomes 128 plus
// its number, as shells report it: SIGTERM, 15, gives 143.
CliResult Finish(pid_t pid, CliResult result) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            ThrowSystemError("waitpid");
    }
    if (WIFSIGNALED(status)) {
        result.signaled = true;
        result.status = 128 + WTERMSIG(status);
    } else {
        result.status = WEXITSTATUS(status);
    }
    return result;
}

} // namespace

CliResult RunCli(const std::vector<std::string>& args, const CliOptions& options) {
    RunOptions run;
    run.cwd = options.folder.string();
    if (options.fileSizeLimit)
        run.fileSizeLimit = static_cast<long long>(*options.fileSizeLimit);
    run.unprivileged = options.unprivileged;
    Outcome outcome = RunProgram(CliArgv(args), run);
    CliResult result;
    result.signaled = outcome.signal != 0;
    result.status = result.signaled ? 128 + outcome.signal : outcome.exitCode;
    result.out = std::move(outcome.out);
    result.err = std::move(outcome.err);
    return result;
}

CliResult RunCliOnTerminal(const std::vector<std::string>& args,
                           const std::filesystem::path& folder, unsigned short columns,
                           const std::function<void(int, pid_t)>& onFirstOutput) {
    auto words = CliArgv(args);
    // These pointers lead into the strings of words, which must stay unchanged until the fork.
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int terminal = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, columns > 0 ? &size : nullptr);
    if (pid < 0)
        ThrowSystemError("forkpty");
    if (pid == 0) {
        if (chdir(folder.c_str()) == 0)
            execv(argv[0], argv.data());
        // Reached when chdir or execv fails. _exit skips the exit handlers and stdio buffers
        // copied from the parent.
        _exit(127);
    }
    CliResult result;
    {
        const Descriptor ours(terminal);
        char buffer[4096];
        for (;;) {
            const ssize_t count = read(ours.Get(), buffer, sizeof buffer);
            if (count > 0) {
                // The output is still empty here on the first read alone, so the callback runs
                // once, before that chunk is stored.
                if (result.out.empty() && onFirstOutput)
                    onFirstOutput(ours.Get(), pid);
                result.out.append(buffer, static_cast<std::size_t>(count));
                continue;
            }
            if (count < 0 && errno == EINTR)
                continue;
            break; // EIO once the child has closed its side
        }
    }
    return Finish(pid, std::move(result));
}

void ResizeTerminal(int terminal, unsigned short columns) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    if (ioctl(terminal, TIOCSWINSZ, &size) != 0)
        ThrowSystemError("TIOCSWINSZ");
}

} // namespace partwright::testing
