/*
 * Cuts paths at their last delimiter, joins a name to a folder and makes a path absolute, working
 * on the text alone except when it asks for the current folder. FullPath puts a relative path
 * behind that folder and sends it, like an absolute one, through Normalized, which follows no
 * symbolic links. The two cutting functions return views into the caller's text, which must
 * outlive them.
 */
#include <partwright/Paths.h>

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace partwright {

namespace {

std::string CurrentFolder() {
    std::vector<char> buffer(4096);
    // ERANGE says only that the buffer is too short, so the call is made again with twice the
    // room.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// Collapses empty, "." and ".." names of an absolute path; ".." at the root
// stays at the root. A trailing slash is kept.
std::string Normalized(std::string_view path) {
    std::vector<std::string_view> names;
    std::size_t start = 0;
    // "/a/../b/" yields "", "a", "..", "b" and "", which leaves "b" and gives "/b/".
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view name = path.substr(start, end - start);
        if (name == "..") {
            if (!names.empty())
                names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        start = end + 1;
    }
    std::string result;
    for (const auto name : names) {
        result += '/';
        result += name;
    }
    if (result.empty() || path.ends_with('/'))
        result += '/';
    return result;
}

} // namespace

std::string_view FileNamePart(std::string_view path, std::string_view delimiters) {
    const std::size_t last = path.find_last_of(delimiters);
    return last == std::string_view::npos ? path : path.substr(last + 1);
}

// Keeps the delimiter, so that this and FileNamePart together give the path back: "a/b" becomes
// "a/" and "b".
std::string_view FolderPart(std::string_view path, std::string_view delimiters) {
    const std::size_t last = path.find_last_of(delimiters);
    return last == std::string_view::npos ? std::string_view() : path.substr(0, last + 1);
}

std::string PathInFolder(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // An empty folder gets no slash, which would move the name to the root.
    if (!path.empty() && !path.ends_with('/'))
        path += '/';
    path += name;
    return path;
}

std::string FullPath(const std::string& path) {
    if (path.starts_with('/'))
        return Normalized(path);
    const std::string folder = CurrentFolder();
    // Without a current folder (it was removed) the path is shown as given.
    if (folder.empty())
        return path;
    return Normalized(folder + '/' + path);
}

} // namespace partwright
