/*
 * Starts a program in a child process, collects what it prints and how it ends, and builds the
 * command line for the program under test. RunCli puts the program's path before the arguments and
 * goes through RunProgram, which constructs a Child and waits for it. The child prints into two
 * memory files rather than pipes, so it cannot block on a full pipe while nobody reads, and Wait
 * fetches the text after the end. Two further functions say why a run as another user is
 * impossible, with an empty string when nothing stands in the way.
 */
#include <partwright/testing/Processes.h>
#include <partwright/testing/Unprivileged.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace partwright::testing {

std::ostream& operator<<(std::ostream& stream, const Outcome& outcome) {
    stream << "exit " << outcome.exitCode;
    if (outcome.signal)
        stream << " (signal " << outcome.signal << ")";
    return stream << "\n--- stdout:\n" << outcome.out << "\n--- stderr:\n" << outcome.err;
}

namespace {

[[noreturn]] void ThrowSystemError(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

Descriptor MemoryFile(const char* name) {
    Descriptor file(::memfd_create(name, MFD_CLOEXEC));
    if (!file)
        ThrowSystemError("memfd_create");
    return file;
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    off_t offset = 0;
    for (;;) {
        // The child's stdout shares its file position with this descriptor, and that position
        // stands at the end of the output by now. pread with an offset of its own starts at 0
        // regardless.
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
    return text;
}

bool DropPrivileges() {
    const gid_t group = kNobody;
    // The groups go first, since after setresuid the process has no right to change them. Real,
    // effective and saved ids are all replaced, so the program cannot switch back.
    return ::setgroups(1, &group) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
           ::setresuid(kNobody, kNobody, kNobody) == 0;
}

// Runs in the child of a fork: plain system calls only, no allocation.
[[noreturn]] void ChildFails(const char* what) {
    // The reason is taken before the writes, which could change errno.
    const char* reason = ::strerror(errno);
    const char* parts[] = {"child: ", what, ": ", reason, "\n"};
    for (const char* part : parts)
        (void)!::write(STDERR_FILENO, part, ::strlen(part));
    ::_exit(127);
}

} // namespace

Child::Child(const std::vector<std::string>& argv, const RunOptions& options)
    : m_out(MemoryFile("child-stdout")), m_err(MemoryFile("child-stderr")) {
    // The array is built before the fork because the child must not allocate. Its pointers lead
    // into the strings of argv, and the null at the end is what execv needs to find the last
    // argument.
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // Only the soft limit is lowered: an unprivileged parent could not raise
    // the hard one again.
    rlimit fileSize{};
    if (options.fileSizeLimit >= 0) {
        if (::getrlimit(RLIMIT_FSIZE, &fileSize) != 0)
            ThrowSystemError("getrlimit");
        fileSize.rlim_cur = static_cast<rlim_t>(options.fileSizeLimit);
    }

    m_pid = ::fork();
    if (m_pid < 0)
        ThrowSystemError("fork");
    if (m_pid == 0) {
        // The copies that dup2 makes lack the close-on-exec flag, so they survive execv while the
        // descriptors of the memory files close.
        if (::dup2(m_out.Get(), STDOUT_FILENO) < 0 || ::dup2(m_err.Get(), STDERR_FILENO) < 0)
            ChildFails("dup2");
        const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (devNull < 0 || ::dup2(devNull, STDIN_FILENO) < 0)
            ChildFails("/dev/null");
        // The program must ignore a too-large file itself; start it as a
        // user's shell would.
        ::signal(SIGXFSZ, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        if (options.fileSizeLimit >= 0 && ::setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
            ChildFails("setrlimit");
        if (options.unprivileged && ::geteuid() == 0 && !DropPrivileges())
            ChildFails("dropping privileges");
        // This comes after the privileges are dropped, so the folder must be reachable for the
        // user the program runs as.
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0)
            ChildFails("chdir");
        ::execv(args[0], args.data());
        ChildFails("execv");
    }
}

// A child nobody waited for is killed and then reaped, so that it leaves neither a running process
// nor a zombie. After Wait there is nothing left to do.
Child::~Child() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

void Child::Kill(int signal) {
    if (m_pid > 0)
        ::kill(m_pid, signal);
}

Outcome Child::Wait() {
    Outcome outcome = WaitForEnd(m_pid);
    // Once reaped, the number may belong to another process; -1 keeps Kill and the destructor from
    // signalling it.
    m_pid = -1;
    outcome.out = ReadAll(m_out.Get());
    outcome.err = ReadAll(m_err.Get());
    return outcome;
}

Outcome WaitForEnd(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            ThrowSystemError("waitpid");
    }
    Outcome outcome;
    if (WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        outcome.signal = WTERMSIG(status);
    return outcome;
}

Outcome RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
    Child child(argv, options);
    return child.Wait();
}

std::string CliPath() {
    return PARTWRIGHT_CLI;
}

std::vector<std::string> CliArgv(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{CliPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

Outcome RunCli(const std::vector<std::string>& arguments, const RunOptions& options) {
    return RunProgram(CliArgv(arguments), options);
}

std::string UnprivilegedUnavailable() {
    // Child drops privileges only when it runs as root, so for any other user there is nothing to
    // probe.
    if (::geteuid() != 0)
        return "";
    // As that user the program itself must be reachable.
    const Outcome probe =
        RunProgram({"/bin/sh", "-c", "test -x \"$0\"", CliPath()}, RunOptions().AsNobody());
    // 127 is the exit code of ChildFails, whose message is then in probe.err; a file that cannot
    // be executed makes test answer 1.
    if (probe.exitCode == 127)
        return "cannot become user 65534 here: " + probe.err;
    if (probe.exitCode != 0)
        return "user 65534 cannot reach " + CliPath();
    return "";
}

std::string AnotherUserUnavailable() {
    if (::geteuid() != 0)
        return "needs root, to run the program as a user who does not own the test's files";
    return UnprivilegedUnavailable();
}

} // namespace partwright::testing
