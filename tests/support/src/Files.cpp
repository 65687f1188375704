/*
 * Gives the tests whole-file reads and writes, repeatable filler content, sorted folder listings
 * and a flat map of a whole tree. Snapshot walks a folder through ListFolder, asks lstat what an
 * entry is, and takes content from ReadBytes, so that two maps can be compared entry by entry.
 * ReadBytes and ListFolder report trouble as an empty optional or an empty list, while ReadFile
 * and the two writers throw.
 */
#include <partwright/testing/Descriptor.h>
#include <partwright/testing/Files.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <utility>

namespace partwright::testing {

std::optional<std::string> ReadBytes(const std::string& path) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the fstat below then
    // turns away whatever is no regular file.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file)
        return std::nullopt;
    struct stat st {};
    if (::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string ReadFile(const std::string& path) {
    auto bytes = ReadBytes(path);
    if (!bytes)
        throw std::runtime_error("cannot read " + path);
    return std::move(*bytes);
}

namespace {

void Write(const std::string& path, const std::string& bytes, std::ios::openmode mode) {
    std::ofstream out(path, std::ios::binary | mode);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a full disk may show only here. The stream remembers a failed
    // open, write or close, and the one check after it covers all three.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

} // namespace

void WriteBytes(const std::string& path, const std::string& bytes) {
    Write(path, bytes, std::ios::trunc);
}

void AppendBytes(const std::string& path, const std::string& bytes) {
    Write(path, bytes, std::ios::app);
}

std::string RandomBytes(std::size_t size, std::uint32_t seed) {
    // The standard fixes the output of mt19937, so the same size and seed give the same bytes on
    // every platform.
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(generator() & 0xff);
    return bytes;
}

bool Exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a symlink whose target is gone still exists here.
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListFolder(const std::string& folder) {
    const Descriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return opened ? ListFolder(opened.Get()) : std::vector<std::string>{};
}

std::vector<std::string> ListFolder(int folderFd) {
    std::vector<std::string> names;
    // The stream takes its own descriptor and closes it.
    const int copy = ::dup(folderFd);
    if (copy < 0)
        return names;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(copy), ::closedir);
    // fdopendir takes the descriptor over only when it succeeds, so on failure the copy must be
    // closed by hand.
    if (!dir) {
        ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

void SnapshotInto(const std::string& folder, const std::string& prefix, TreeSnapshot& snapshot) {
    for (const auto& name : ListFolder(folder)) {
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        // The mode holds type and permissions, so a chmod alone changes the entry: a regular file
        // with mode 0644 that holds "abc" becomes "33188:abc".
        std::string entry = std::to_string(st.st_mode) + ":";
        if (S_ISDIR(st.st_mode)) {
            snapshot[prefix + name] = entry + "folder";
            // Keys are relative to the starting folder: file b in folder a is stored as "a/b".
            SnapshotInto(path, prefix + name + "/", snapshot);
        } else if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
            snapshot[prefix + name] =
                entry + "link:" + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
        } else {
            snapshot[prefix + name] = entry + ReadBytes(path).value_or("<unreadable>");
        }
    }
}

} // namespace

TreeSnapshot Snapshot(const std::string& folder) {
    TreeSnapshot snapshot;
    SnapshotInto(folder, "", snapshot);
    return snapshot;
}

} // namespace partwright::testing
