#include "format/NameReadings.h"

#include "files/System.h"
#include "text/CodePage.h"

#include <partwright/Paths.h>
#include <partwright/SetNames.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <uninorm.h>
#include <unistr.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace partwright {

namespace {

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

const std::uint8_t* Units(std::string_view text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

bool IsUtf8(std::string_view text) {
    return u8_check(Units(text), text.size()) == nullptr;
}

struct FreeUnits {
    void operator()(std::uint8_t* units) const noexcept { std::free(units); }
};

// UTF-8 text in the normalisation form; nullopt where it is not UTF-8.
std::optional<std::string> Normalised(std::string_view text, uninorm_t form) {
    if (!IsUtf8(text))
        return std::nullopt;
    std::size_t length = 0;
    const std::unique_ptr<std::uint8_t, FreeUnits> normalised(
        u8_normalize(form, Units(text), text.size(), nullptr, &length));
    if (!normalised)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(normalised.get()), length);
}

bool FirstSegmentStands(const Place& mainFile, const std::string& name) {
    struct stat status;
    const Place segment(mainFile, SegmentFileName(name, 1));
    return sys::StatAt(segment.Folder(), segment.Name().c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

void AddReading(std::vector<std::string>& readings, std::optional<std::string> reading) {
    if (reading && std::find(readings.begin(), readings.end(), *reading) == readings.end())
        readings.push_back(std::move(*reading));
}

bool Holds(const std::vector<std::string>& readings, const std::string& reading) {
    return std::find(readings.begin(), readings.end(), reading) != readings.end();
}

// The readings in the other normalisation form, those that differ.
std::vector<std::string> OtherForms(const std::vector<std::string>& readings) {
    std::vector<std::string> forms;
    for (const std::string& reading : readings) {
        AddReading(forms, Normalised(reading, UNINORM_NFC));
        AddReading(forms, Normalised(reading, UNINORM_NFD));
    }
    std::erase_if(forms, [&](const std::string& form) { return Holds(readings, form); });
    return forms;
}

std::optional<std::string> UnderWhichSegment1Stands(const std::vector<std::string>& readings,
                                                    const Place& mainFile) {
    for (const std::string& reading : readings)
        if (FirstSegmentStands(mainFile, reading))
            return reading;
    return std::nullopt;
}

} // namespace

std::string NameAsFound(const Place& mainFile, const std::string& name,
                        const std::string& codePage) {
    if (IsAscii(name))
        return name;
    // As it stands, then in our code page: the order in which segments decide.
    std::vector<std::string> readings{name};
    AddReading(readings, CodePageToUtf8(name, codePage));
    // The main file's name also tells a set made in another code page than
    // ours, such as one made in CP1251 and joined in CP1252: in any of
    // Windows' code pages.
    std::vector<std::string> everyReading = readings;
    for (const char* codePage : kWindowsCodePages)
        AddReading(everyReading, CodePageToUtf8(name, codePage));

    // The name that the main file's own name gives.
    const std::optional<std::string> stem(
        BasePathOfMainFile(FileNamePart(mainFile.Path(), kFolderDelimiters)));
    if (stem && Holds(everyReading, *stem))
        return *stem;
    if (auto found = UnderWhichSegment1Stands(readings, mainFile))
        return *found;
    if (stem && Holds(OtherForms(everyReading), *stem))
        return *stem;
    if (auto found = UnderWhichSegment1Stands(OtherForms(readings), mainFile))
        return *found;
    // Nothing stands under any reading (a set of none, or its segments
    // gone): the name as it stands where this system could have written it.
    return IsUtf8(name) || readings.size() == 1 ? name : readings[1];
}

} // namespace partwright
