#include "File.h"
#include "LineBreaker.h"
#include "OutOfMemory.h"
#include "PendingFile.h"
#include "System.h"

#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Paths.h>
#include <partwright/Text.h>

#include <cerrno>

namespace partwright {

namespace {

constexpr const char* kSignature = "File Splitter";
constexpr const char* kVersion = "Version 1.00";
constexpr const char* kWarning = "*Warning* Don't modify!";
constexpr const char* kLineEnd = "\r\n";
constexpr std::size_t kLineCount = 5;
// No real main file has a line this long; a hostile one costs no more.
constexpr std::size_t kLongestLine = 64 * 1024;
constexpr std::size_t kReadPiece = 4096;

} // namespace

std::string SegmentFileName(const std::string& basePath, std::int32_t number) {
    return basePath + "." + std::to_string(number) + ".fss";
}

std::string MainFileName(const std::string& basePath) {
    return basePath + ".fsm";
}

std::string MainFileText(const std::string& basePath, std::int32_t segmentCount) {
    std::string text;
    for (const std::string_view line :
         {std::string_view(kSignature), std::string_view(kVersion), std::string_view(kWarning),
          FileNamePart(basePath, kWriterDelimiters)}) {
        text += line;
        text += kLineEnd;
    }
    text += std::to_string(segmentCount);
    text += kLineEnd;
    return text;
}

void WriteMainFile(const std::string& basePath, std::int32_t segmentCount, bool durable) {
    const std::string path = MainFileName(basePath);
    const std::string folder(FolderPart(path, kFolderDelimiters));
    const std::string text = MainFileText(basePath, segmentCount);

    int errorNumber = 0;
    PendingFile file = PendingFile::Create(folder, errorNumber);
    if (!file.IsOpen())
        throw EFCreateError(path, errorNumber);
    if (!WriteAll(file.Fd(), text.data(), text.size()))
        throw EWriteError();
    if (durable && sys::System().fsync(file.Fd()) != 0)
        throw EWriteError();
    if (const int commitError = file.Commit(std::string(FileNamePart(path, kFolderDelimiters)));
        commitError != 0)
        throw EFCreateError(path, commitError);
    if (durable) {
        const File folderFile = OpenFolder(folder);
        if (!folderFile.IsOpen() || sys::System().fsync(folderFile.Fd()) != 0)
            throw EWriteError();
    }
}

namespace {

std::optional<MainFileContents> Read(const std::string& mainFilePath) {
    OpenedFile opened = OpenForReading(mainFilePath, Sharing::Readers);
    if (!opened)
        throw EFOpenError(mainFilePath, opened.reason);

    LineBreaker breaker(kLineCount, kLongestLine);
    char piece[kReadPiece];
    for (;;) {
        const ssize_t got = ReadSome(opened.file.Fd(), piece, sizeof piece);
        if (got < 0)
            throw EReadError();
        if (got == 0) {
            breaker.Finish();
            break;
        }
        if (!breaker.Feed(std::string_view(piece, static_cast<std::size_t>(got))))
            break;
    }
    opened.file.Close();

    const auto& lines = breaker.Lines();
    if (breaker.TooLong() || lines.size() < kLineCount)
        return std::nullopt;
    if (UpperCaseAZ(lines[0]) != "FILE SPLITTER")
        return std::nullopt;
    const std::string_view name = FileNamePart(Trim(lines[3]), kReaderDelimiters);
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    const auto count = ParseInteger(lines[4]);
    if (!count)
        return std::nullopt;

    MainFileContents contents;
    contents.recreatedPath = std::string(FolderPart(mainFilePath, kFolderDelimiters));
    contents.recreatedPath += name;
    contents.segmentCount = *count;
    return contents;
}

} // namespace

std::optional<MainFileContents> ReadMainFile(const std::string& mainFilePath) {
    return ReportingOutOfMemory([&] { return Read(mainFilePath); });
}

} // namespace partwright
