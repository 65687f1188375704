#include "text/CodePage.h"
#include "format/HeldMainFile.h"
#include "failures/OutOfMemory.h"

#include <partwright/MainFile.h>
#include <partwright/Paths.h>

namespace partwright {

namespace {

constexpr const char* kVersion = "Version 1.00";
constexpr const char* kWarning = "*Warning* Don't modify!";
constexpr const char* kLineEnd = "\r\n";

} // namespace

std::string SegmentFileName(const std::string& basePath, std::int32_t number) {
    return basePath + "." + std::to_string(number) + ".fss";
}

std::string MainFileName(const std::string& basePath) {
    return basePath + ".fsm";
}

std::string MainFileText(const std::string& basePath, std::int32_t segmentCount) {
    const std::string nameLine = NameLineFor(FileNamePart(basePath, kWriterDelimiters));
    std::string text;
    for (const std::string_view line :
         {std::string_view(kMainFileSignature), std::string_view(kVersion),
          std::string_view(kWarning), std::string_view(nameLine)}) {
        text += line;
        text += kLineEnd;
    }
    text += std::to_string(segmentCount);
    text += kLineEnd;
    return text;
}

std::optional<MainFileContents> ReadMainFile(const std::string& mainFilePath) {
    return ReportingOutOfMemory([&] {
        HeldMainFile held = ReadAndHoldMainFile(mainFilePath, Sharing::Readers);
        // Held alone elsewhere, as by a join: not to be read shared now.
        if (held.lockedElsewhere)
            throw EFOpenError(mainFilePath, Cause::InUse());
        return held.contents;
    });
}

bool BeginsWithSignature(const std::string& mainFilePath) {
    return ReportingOutOfMemory(
        [&] { return ReadAndHoldMainFile(mainFilePath, Sharing::Unlocked).hasSignature; });
}

} // namespace partwright
