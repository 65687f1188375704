#include "Check.h"

#include "TerminalFeedback.h"

#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Operations.h>
#include <partwright/Paths.h>
#include <partwright/Text.h>

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace partwright::cli {

namespace {

// A run of more missing segments than this is shown on one line, so that a
// count line of 2147483647 does not print two thousand million lines.
constexpr std::int64_t kListedMissingRun = 10;

struct DirectoryCloser {
    void operator()(DIR* directory) const noexcept { closedir(directory); }
};

// The numbers from 1 to count whose segment file names stand in the folder,
// found by one pass over the folder rather than by asking for every number.
std::vector<std::int32_t> SegmentNumbersPresent(const std::string& recreatedPath,
                                                std::int32_t count) {
    const std::string folder(FolderPart(recreatedPath, kFolderDelimiters));
    const std::string_view baseName = FileNamePart(recreatedPath, kFolderDelimiters);
    const std::string listed = folder.empty() ? "." : folder;

    std::unique_ptr<DIR, DirectoryCloser> directory(opendir(listed.c_str()));
    if (!directory)
        throw EFOpenError(listed, errno);

    constexpr std::string_view kSuffix = ".fss";
    std::vector<std::int32_t> numbers;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(directory.get());
        if (!entry) {
            if (errno != 0)
                throw EFOpenError(listed, errno);
            break;
        }
        const std::string_view name = entry->d_name;
        if (name.size() <= baseName.size() + 1 + kSuffix.size() || !name.starts_with(baseName) ||
            name[baseName.size()] != '.' || !name.ends_with(kSuffix))
            continue;
        const std::string_view digits =
            name.substr(baseName.size() + 1, name.size() - baseName.size() - 1 - kSuffix.size());
        const auto number = ParseInteger(digits);
        if (!number || *number < 1 || *number > count)
            continue;
        // Only the name that a join would open counts ("$3" or "03" do not).
        if (FileNamePart(SegmentFileName(recreatedPath, *number), kFolderDelimiters) == name)
            numbers.push_back(*number);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// The size of a segment that a join could read, or the word for why not.
std::string Describe(const std::string& segmentPath, bool& usable) {
    std::int64_t size = 0;
    const Cause cause = WhySegmentUnreadable(segmentPath, size);
    usable = !cause.IsKnown();
    if (usable)
        return std::to_string(size) + " bytes";
    if (cause.Is(ENOENT))
        return "missing";
    if (cause.Is(EISDIR))
        return "missing (not a regular file)";
    std::string word = cause.Text();
    word.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(word.front())));
    return "missing (" + word + ")";
}

void ListMissingRun(std::ostream& out, const std::string& recreatedPath, std::int64_t first,
                    std::int64_t last) {
    if (last - first + 1 > kListedMissingRun) {
        out << first << " to " << last << "  missing (" << (last - first + 1) << " segments)\n";
        return;
    }
    for (std::int64_t k = first; k <= last; ++k)
        out << k << "  " << SegmentFileName(recreatedPath, static_cast<std::int32_t>(k))
            << "  missing\n";
}

} // namespace

int CheckMainFile(const std::string& mainFilePath, std::ostream& out, TerminalFeedback& feedback) {
    const auto contents = ReadMainFile(mainFilePath);
    if (!contents) {
        feedback.ReportError(texts::kCorrupted);
        return 1;
    }
    const std::string& recreatedPath = contents->recreatedPath;
    const std::int32_t count = contents->segmentCount;
    out << "Recreated file: " << recreatedPath << '\n';
    out << "Segments: " << count << '\n';

    std::int64_t usableCount = 0;
    std::int64_t next = 1; // the first number not listed yet
    if (count > 0) {
        for (const std::int32_t number : SegmentNumbersPresent(recreatedPath, count)) {
            if (number > next)
                ListMissingRun(out, recreatedPath, next, number - 1);
            const std::string segmentPath = SegmentFileName(recreatedPath, number);
            bool usable = false;
            const std::string description = Describe(segmentPath, usable);
            out << number << "  " << segmentPath << "  " << description << '\n';
            if (usable)
                ++usableCount;
            next = std::int64_t{number} + 1;
        }
        if (next <= count)
            ListMissingRun(out, recreatedPath, next, count);
    }
    const std::int64_t missing = count > 0 ? count - usableCount : 0;

    if (missing == 0) {
        out << "All segments are present.\n" << std::flush;
        return 0;
    }
    out << missing << " of " << count << " segments missing.\n" << std::flush;
    return 1;
}

} // namespace partwright::cli
