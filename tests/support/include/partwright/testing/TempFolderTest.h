#pragma once

#include <partwright/MainFile.h>
#include <partwright/testing/Descriptor.h>
#include <partwright/testing/Files.h>
#include <partwright/testing/TempFolder.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace partwright::testing {

// A fresh folder per test, removed afterwards.
class TempFolderTest : public ::testing::Test {
protected:
    // The path of name in the folder.
    std::string Path(const std::string& name) const { return m_folder / name; }
    const std::string& Folder() const { return m_folder.Path(); }

    static void Write(const std::string& path, const std::string& bytes) {
        WriteBytes(path, bytes);
    }
    // Throws when the file cannot be read, so a missing output fails.
    static std::string Read(const std::string& path) { return ReadFile(path); }
    // Bytes 0, 1, 2, ... 250, 0, 1... so that misplaced bytes show.
    static std::string Pattern(std::size_t size) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i % 251);
        return bytes;
    }
    // The names in the folder, sorted.
    std::vector<std::string> Names() const { return ListFolder(Folder()); }

    // Lays out a set by hand in the folder: segment k of name holds
    // segments[k-1], and the main file counts count of them (all, unless
    // given). Gives the main file's path.
    std::string MakeSet(const std::string& name, const std::vector<std::string>& segments,
                        std::optional<std::int32_t> count = std::nullopt) const {
        const std::string base = Path(name);
        for (std::size_t k = 1; k <= segments.size(); ++k)
            WriteBytes(SegmentFileName(base, static_cast<std::int32_t>(k)), segments[k - 1]);
        WriteBytes(MainFileName(base),
                   MainFileText(base, count.value_or(static_cast<std::int32_t>(segments.size()))));
        return MainFileName(base);
    }

private:
    TempFolder m_folder;
};

// Makes a listening-less Unix socket at path, which no open() can open.
inline void MakeSocket(const std::string& path) {
    const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(socket);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    EXPECT_EQ(::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << path;
}

} // namespace partwright::testing
