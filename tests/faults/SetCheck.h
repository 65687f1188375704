#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace faults {

// The segments 1..count of the base path, end to end; nullopt when one is
// missing or unreadable.
std::optional<std::string> SegmentBytes(const std::string& basePath, int count);

// The base path's main file exists, reads back to the base path, and its
// segments hold exactly these bytes.
testing::AssertionResult SetHolds(const std::string& basePath, const std::string& bytes);

// What a failed or killed split may leave: either no main file, or one whose
// set holds exactly these bytes. A main file never describes missing data.
testing::AssertionResult NoMainFileOrSetHolds(const std::string& basePath,
                                              const std::string& bytes);

// Only the files of the set of src.bin stand in folder: the source, its main
// file and its segments; with temporaryMayStay also the hidden temporary
// name that a kill in the instant between naming a finished file and
// renaming it may leave.
testing::AssertionResult OnlySetFilesLeft(const std::string& folder, bool temporaryMayStay);

// The file exists and holds exactly these bytes.
testing::AssertionResult FileHolds(const std::string& path, const std::string& bytes);

} // namespace faults
