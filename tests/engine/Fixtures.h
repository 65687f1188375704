#pragma once

#include "System.h"

#include <partwright/Feedback.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace partwright::testing {

// Records what an operation shows: every position the bar holds after a
// set, and every message box.
class RecordingFeedback : public Feedback {
public:
    int Position() const override { return m_position; }
    void SetPosition(int position) override {
        m_position = std::clamp(position, 0, 100);
        positions.push_back(m_position);
    }
    void RepaintNow() override { ++repaints; }
    void ShowMessage(MessageKind kind, const std::string& text) override {
        messages.emplace_back(kind, text);
    }
    void BytesDone(std::uint64_t done, std::uint64_t total) override {
        bytes.emplace_back(done, total);
    }

    // The positions after each segment: the first set, to 0, is the start.
    std::vector<int> SegmentPositions() const {
        return positions.empty() ? positions
                                 : std::vector<int>(positions.begin() + 1, positions.end());
    }
    // The one message shown, as "Error: text" or "Information: text".
    std::string Message() const {
        if (messages.size() != 1)
            return "(" + std::to_string(messages.size()) + " messages)";
        const auto& [kind, text] = messages.front();
        return (kind == MessageKind::Error ? "Error: " : "Information: ") + text;
    }

    std::vector<int> positions;
    std::vector<std::pair<MessageKind, std::string>> messages;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> bytes;
    int repaints = 0;

private:
    int m_position = 0;
};

// A fresh folder per test, removed afterwards.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "partwright-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_folder, ignored);
    }

    // The path of name in the folder.
    std::string Path(const std::string& name) const { return m_folder + "/" + name; }
    const std::string& Folder() const { return m_folder; }

    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        ASSERT_TRUE(out.good()) << path;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static bool Exists(const std::string& path) {
        struct stat status;
        return ::lstat(path.c_str(), &status) == 0;
    }
    // Bytes 0, 1, 2, ... 250, 0, 1... so that misplaced bytes show.
    static std::string Pattern(std::size_t size) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i % 251);
        return bytes;
    }
    // The names in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string m_folder;
};

// Makes a listening-less Unix socket at path, which no open() can open.
inline void MakeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    ::close(fd);
}

// Holds a flock on a file as another process would.
class HeldLock {
public:
    HeldLock(const std::string& path, int operation)
        : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        EXPECT_GE(m_fd, 0) << path;
        EXPECT_EQ(::flock(m_fd, operation | LOCK_NB), 0) << path;
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    int m_fd;
};

// Restores the system-call table however a test changed it.
class FaultInjection {
public:
    FaultInjection() = default;
    FaultInjection(const FaultInjection&) = delete;
    FaultInjection& operator=(const FaultInjection&) = delete;
    ~FaultInjection() { sys::System() = sys::RealSystem(); }
    sys::Calls& Calls() { return sys::System(); }
};

// Runs a test's permission checks as an unprivileged user when the tests run
// as root, for whom no permission bit counts.
class AsUnprivilegedUser {
public:
    static constexpr uid_t kNobody = 65534;
    AsUnprivilegedUser() : m_wasRoot(::geteuid() == 0) {
        if (m_wasRoot) {
            EXPECT_EQ(::setegid(kNobody), 0);
            EXPECT_EQ(::seteuid(kNobody), 0);
        }
    }
    AsUnprivilegedUser(const AsUnprivilegedUser&) = delete;
    AsUnprivilegedUser& operator=(const AsUnprivilegedUser&) = delete;
    ~AsUnprivilegedUser() {
        if (m_wasRoot) {
            EXPECT_EQ(::seteuid(0), 0);
            EXPECT_EQ(::setegid(0), 0);
        }
    }

private:
    bool m_wasRoot;
};

} // namespace partwright::testing

namespace partwright::testing {

// Makes path belong to the user that AsUnprivilegedUser switches to, so that
// its permission bits decide what that user may do.
inline void OwnedByUnprivilegedUser(const std::string& path) {
    if (::geteuid() == 0) {
        EXPECT_EQ(::lchown(path.c_str(), AsUnprivilegedUser::kNobody, AsUnprivilegedUser::kNobody),
                  0)
            << path;
    }
}

} // namespace partwright::testing
