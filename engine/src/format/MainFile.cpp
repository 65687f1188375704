/*
 * Composes the five lines of a main file and reads such a file back through ReadAndHoldMainFile.
 * The two readers differ in their lock: ReadMainFile asks for a shared one and fails on a
 * conflict, while BeginsWithSignature asks for none.
 */
#include "failures/OutOfMemory.h"
#include "files/OpenedFile.h"
#include "format/HeldMainFile.h"
#include "text/CodePage.h"

#include <partwright/MainFile.h>
#include <partwright/Paths.h>

namespace partwright {

namespace {

constexpr const char* kVersion = "Version 1.00";
constexpr const char* kWarning = "*Warning* Don't modify!";
constexpr const char* kLineEnd = "\r\n";

} // namespace

std::string MainFileText(const std::string& basePath, std::int32_t segmentCount,
                         const std::string& codePage) {
    // Only the file-name part is stored: a reader puts the folder of the main file before it, so a
    // set can move to another folder.
    const std::string nameLine = NameLineFor(FileNamePart(basePath, kWriterDelimiters), codePage);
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

std::optional<MainFileContents> ReadMainFile(const std::string& mainFilePath,
                                             const std::string& codePage) {
    return ReportingOutOfMemory([&] {
        HeldMainFile held = ReadAndHoldMainFile(Place(mainFilePath), Sharing::Readers, codePage);
        // Held alone elsewhere, as by a join: not to be read shared now.
        if (held.lockedElsewhere)
            throw EFOpenError(mainFilePath, Cause::InUse());
        // nullopt here means the file was read but is corrupted; failures to open or read it throw
        // instead.
        return held.contents;
    });
}

bool BeginsWithSignature(const std::string& mainFilePath) {
    return ReportingOutOfMemory([&] {
        // The signature is judged before the other lines, so a file cut off after its first line
        // still gives true.
        return ReadAndHoldMainFile(Place(mainFilePath), Sharing::Unlocked, kDefaultCodePage)
            .hasSignature;
    });
}

} // namespace partwright
