/*
 * Runs the command-line program on a pseudo-terminal of a given width and returns what it wrote
 * there as one text, stdout and stderr mixed in out. RunCliOnTerminal reads until the child's side
 * is closed, then gets the exit state from WaitForEnd. A callback can act on the program while it
 * runs, for instance by passing the descriptor it receives to ResizeTerminal.
 */
#include <partwright/testing/Descriptor.h>
#include <partwright/testing/Processes.h>

#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace partwright::testing {

namespace {

[[noreturn]] void ThrowSystemError(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

Outcome RunCliOnTerminal(const std::vector<std::string>& args, const std::filesystem::path& folder,
                         unsigned short columns,
                         const std::function<void(int, pid_t)>& onFirstOutput) {
    auto words = CliArgv(args);
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int terminal = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    // With columns at 0 no size is passed and the terminal keeps the system's default.
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, columns > 0 ? &size : nullptr);
    if (pid < 0)
        ThrowSystemError("forkpty");
    if (pid == 0) {
        if (chdir(folder.c_str()) == 0)
            execv(argv[0], argv.data());
        _exit(127);
    }
    Outcome result;
    {
        const Descriptor ours(terminal);
        char buffer[4096];
        for (;;) {
            const ssize_t count = read(ours.Get(), buffer, sizeof buffer);
            if (count > 0) {
                // The text is empty only until the first append below, so the callback runs at
                // most once.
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
    // The block above has closed the terminal by now, so a child still attached to it gets a
    // hangup rather than blocking on output nobody reads.
    Outcome outcome = WaitForEnd(pid);
    outcome.out = std::move(result.out);
    return outcome;
}

void ResizeTerminal(int terminal, unsigned short columns) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    if (ioctl(terminal, TIOCSWINSZ, &size) != 0)
        ThrowSystemError("TIOCSWINSZ");
}

} // namespace partwright::testing
