/*
 * Judges what a split or join left on disk by reading the files back and comparing whole contents.
 * The set check takes the segment count from the main file, joins that many segments in memory and
 * compares them with the expected bytes. Each check returns an assertion result whose message
 * tells which step failed, so a test can use it directly in an expectation. Nothing here changes
 * the files.
 */
#include "SetCheck.h"

#include "Support.h"

#include <partwright/MainFile.h>

#include <regex>

namespace faults {

// A count of zero or less reads nothing and gives an empty string, which differs from the nullopt
// of a missing segment.
std::optional<std::string> SegmentBytes(const std::string& basePath, int count) {
    std::string bytes;
    for (int k = 1; k <= count; ++k) {
        const auto segment = ReadBytes(partwright::SegmentFileName(basePath, k));
        if (!segment)
            return std::nullopt;
        bytes += *segment;
    }
    return bytes;
}

namespace {

// Only the size goes into a message, as the contents may be long and binary. Two contents of equal
// size can still differ, and then both sides show the same number.
std::string Describe(const std::string& bytes) {
    return std::to_string(bytes.size()) + " bytes";
}

} // namespace

testing::AssertionResult SetHolds(const std::string& basePath, const std::string& bytes) {
    const std::string mainFile = partwright::MainFileName(basePath);
    // Checked first so that a missing main file is reported apart from one that can't be read (an
    // exception) and one that is corrupted (nullopt).
    if (!Exists(mainFile))
        return testing::AssertionFailure() << "no main file " << mainFile;
    std::optional<partwright::MainFileContents> contents;
    try {
        contents = partwright::ReadMainFile(mainFile);
    } catch (const std::exception& failure) {
        return testing::AssertionFailure() << "main file unreadable: " << failure.what();
    }
    if (!contents)
        return testing::AssertionFailure() << "main file is corrupted: " << mainFile;
    // The paths are compared as text, so basePath must be spelled as the reader builds it.
    if (contents->recreatedPath != basePath)
        return testing::AssertionFailure()
               << "main file names " << contents->recreatedPath << ", not " << basePath;
    // With a count of 3, only segments 1 to 3 are read; files numbered higher have no influence on
    // the result.
    const auto segments = SegmentBytes(basePath, contents->segmentCount);
    if (!segments)
        return testing::AssertionFailure()
               << "main file counts " << contents->segmentCount << " segments, some are missing";
    if (*segments != bytes)
        return testing::AssertionFailure()
               << "the " << contents->segmentCount << " segments hold " << Describe(*segments)
               << " that differ from the expected " << Describe(bytes);
    return testing::AssertionSuccess();
}

testing::AssertionResult NoMainFileOrSetHolds(const std::string& basePath,
                                              const std::string& bytes) {
    if (!Exists(partwright::MainFileName(basePath)))
        return testing::AssertionSuccess();
    return SetHolds(basePath, bytes);
}

testing::AssertionResult FileHolds(const std::string& path, const std::string& bytes) {
    const auto actual = ReadBytes(path);
    if (!actual)
        return testing::AssertionFailure() << path << " is missing or unreadable";
    if (*actual != bytes)
        return testing::AssertionFailure() << path << " holds " << Describe(*actual)
                                           << " that differ from the expected " << Describe(bytes);
    return testing::AssertionSuccess();
}

testing::AssertionResult OnlySetFilesLeft(const std::string& folder, bool temporaryMayStay) {
    // The whole name must match: src.bin, src.bin.fsm and src.bin.12.fss pass, while src.bin.0.fss
    // and src.bin.01.fss do not.
    static const std::regex set(R"(src\.bin(\.fsm|\.[1-9][0-9]*\.fss)?)");
    static const std::regex temporary(R"(\.partwright-[0-9a-f]{12}\.tmp)");
    for (const auto& name : ListFolder(folder)) {
        if (!std::regex_match(name, set) &&
            !(temporaryMayStay && std::regex_match(name, temporary)))
            return testing::AssertionFailure() << "left behind: " << name;
    }
    return testing::AssertionSuccess();
}

} // namespace faults
