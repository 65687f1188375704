// libFuzzer target: any bytes as a main file. ReadMainFile must not crash,
// must stay in the main file's folder, and must agree with a plain reading
// of the same rules written out here once more.
#include <partwright/CodePages.h>
#include <partwright/MainFile.h>
#include <partwright/Paths.h>
#include <partwright/TextRules.h>
#include <partwright/WriteAll.h>

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// No real main file has a longer line; the reader calls such a file corrupted.
constexpr std::size_t kLongestLine = 64 * 1024;

constexpr const char* kInputName = "/input.fsm";

// A folder of its own for the run, removed when the run ends (libFuzzer and
// the replay of the seeds both end through exit).
class RunFolder {
public:
    RunFolder() {
        const char* tmp = std::getenv("TMPDIR");
        m_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/partwright-fuzz-XXXXXX";
        if (!mkdtemp(m_path.data()))
            std::abort();
    }
    ~RunFolder() {
        unlink((m_path + kInputName).c_str());
        rmdir(m_path.c_str());
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

const std::string& Folder() {
    static const RunFolder folder;
    return folder.Path();
}

void Lay(const std::string& path, std::string_view bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        std::abort();
    if (!partwright::WriteAll(fd, bytes.data(), bytes.size()))
        std::abort();
    close(fd);
}

// The first five lines: the text ends at a NUL; CR LF, CR and LF each end a
// line; a last line without an end counts.
std::vector<std::string> FirstLines(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < text.size() && lines.size() < 5) {
        const std::size_t end = std::min(text.find_first_of("\r\n", i), text.size());
        lines.emplace_back(text.substr(i, end - i));
        i = end;
        if (i < text.size() && text[i] == '\r')
            ++i;
        if (i < text.size() && text[i] == '\n')
            ++i;
    }
    return lines;
}

// text converted by iconv, or nullopt where it does not convert.
std::optional<std::string> Converted(std::string_view text, const char* to, const char* from) {
    const iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* next = out.data();
    std::size_t outLeft = out.size();
    const bool done =
        iconv(converter, &in, &inLeft, &next, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(converter);
    if (!done)
        return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

// The code page that the run hands the reader, as a program chooses it.
const std::string& CodePage() {
    static const std::string codePage =
        partwright::ChosenCodePage(std::getenv(partwright::kCodePageVariable));
    return codePage;
}

// The run's folder holds no segments: a name that is not UTF-8 is read in the
// Windows code page where it can be.
std::string NameWithoutSegments(std::string_view name) {
    if (Converted(name, "UTF-32LE", "UTF-8"))
        return std::string(name);
    return Converted(name, "UTF-8", CodePage().c_str()).value_or(std::string(name));
}

std::optional<partwright::MainFileContents> Expected(std::string_view text,
                                                     const std::string& mainFile) {
    const auto lines = FirstLines(text);
    if (lines.size() < 5)
        return std::nullopt;
    for (const auto& line : lines)
        if (line.size() > kLongestLine)
            return std::nullopt;
    if (partwright::UpperCaseAZ(lines[0]) != "FILE SPLITTER")
        return std::nullopt;
    const std::string_view name =
        partwright::FileNamePart(partwright::Trim(lines[3]), partwright::kReaderDelimiters);
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    const auto count = partwright::ParseInteger(lines[4]);
    if (!count)
        return std::nullopt;
    return partwright::MainFileContents{
        std::string(partwright::FolderPart(mainFile, partwright::kFolderDelimiters)) +
            NameWithoutSegments(name),
        *count};
}

[[noreturn]] void Disagree(const char* what) {
    std::fprintf(stderr, "ReadMainFile disagrees: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string mainFile = Folder() + kInputName;
    Lay(mainFile, text);

    const auto contents = partwright::ReadMainFile(mainFile, CodePage());
    const auto expected = Expected(text, mainFile);
    if (contents.has_value() != expected.has_value())
        Disagree(contents ? "read a main file that is corrupted"
                          : "called a good main file corrupted");
    if (!contents)
        return 0;
    const std::string folder = Folder() + "/";
    const std::string_view path = contents->recreatedPath;
    if (!path.starts_with(folder) || path.substr(folder.size()).find('/') != std::string_view::npos)
        Disagree("the recreated file lies outside the main file's folder");
    if (contents->recreatedPath != expected->recreatedPath)
        Disagree("recreated file path");
    if (contents->segmentCount != expected->segmentCount)
        Disagree("segment count");
    return 0;
}
