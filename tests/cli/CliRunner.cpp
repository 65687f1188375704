#include "CliRunner.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace partwright::testing {

namespace {

[[noreturn]] void ThrowSystemError(const char* what, int errorNumber = errno) {
    throw std::system_error(errorNumber, std::generic_category(), what);
}

std::vector<char*> Argv(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

std::vector<std::string> CommandWords(const std::vector<std::string>& args) {
    std::vector<std::string> words{PARTWRIGHT_CLI};
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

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

// Sets a soft limit for the lifetime of the object; the child inherits it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::optional<rlim_t> limit) {
        if (!limit)
            return;
        if (getrlimit(RLIMIT_FSIZE, &m_saved) != 0)
            ThrowSystemError("getrlimit");
        rlimit lowered = m_saved;
        lowered.rlim_cur = *limit;
        if (setrlimit(RLIMIT_FSIZE, &lowered) != 0)
            ThrowSystemError("setrlimit");
        m_active = true;
    }
    ~FileSizeLimit() {
        if (m_active)
            setrlimit(RLIMIT_FSIZE, &m_saved);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    bool m_active = false;
};

class SpawnSettings {
public:
    SpawnSettings() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSettings() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

} // namespace

CliResult RunCli(const std::vector<std::string>& args, const CliOptions& options) {
    const TempFolder capture;
    const std::string outPath = capture / "out";
    const std::string errPath = capture / "err";

    SpawnSettings spawn;
    posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&spawn.actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&spawn.actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!options.folder.empty())
        posix_spawn_file_actions_addchdir_np(&spawn.actions, options.folder.c_str());
    // The program must ignore SIGXFSZ itself: it starts with the default.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&spawn.attributes, &defaults);
    posix_spawnattr_setflags(&spawn.attributes, POSIX_SPAWN_SETSIGDEF);

    auto words = CommandWords(args);
    auto argv = Argv(words);
    pid_t pid = 0;
    {
        const FileSizeLimit limit(options.fileSizeLimit);
        const int error =
            posix_spawn(&pid, argv[0], &spawn.actions, &spawn.attributes, argv.data(), environ);
        if (error != 0)
            ThrowSystemError("posix_spawn", error);
    }
    CliResult result = Finish(pid, {});
    result.out = ReadBytes(outPath);
    result.err = ReadBytes(errPath);
    return result;
}

CliResult RunCliOnTerminal(const std::vector<std::string>& args,
                           const std::filesystem::path& folder) {
    auto words = CommandWords(args);
    auto argv = Argv(words);
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0)
        ThrowSystemError("forkpty");
    if (pid == 0) {
        if (chdir(folder.c_str()) == 0)
            execv(argv[0], argv.data());
        _exit(127);
    }
    CliResult result;
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(terminal, buffer, sizeof buffer);
        if (count > 0) {
            result.out.append(buffer, static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        break; // EIO once the child has closed its side
    }
    close(terminal);
    return Finish(pid, std::move(result));
}

TempFolder::TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "partwright-cli-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        ThrowSystemError("mkdtemp");
    m_path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(byte(generator));
    return bytes;
}

std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace partwright::testing
