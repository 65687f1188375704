/*
 * Runs a split or a join in the test's own process and turns a return value or a standard
 * exception into an Ending that tests can compare and print.
 */
#include "EngineCalls.h"

#include <partwright/Failure.h>
#include <partwright/Operations.h>

#include <exception>
#include <new>

namespace faults {

std::ostream& operator<<(std::ostream& stream, const Ending& ending) {
    if (!ending.returned)
        return stream << "threw \"" << ending.failure << "\"";
    return stream << "returned " << (ending.result ? "true" : "false");
}

namespace {

template <typename Operation> Ending Call(Operation operation) {
    Ending ending;
    try {
        ending.result = operation();
        // Reached only if the operation didn't throw; otherwise both flags stay false.
        ending.returned = true;
    } catch (const partwright::Failure& failure) {
        ending.failure = failure.Message();
    } catch (const std::bad_alloc&) {
        // Must stay ahead of the std::exception handler, which would also catch bad_alloc and add
        // its prefix.
        ending.failure = "Out of memory";
    } catch (const std::exception& other) {
        ending.failure = std::string("not a Failure: ") + other.what();
    }
    return ending;
}

} // namespace

Ending CallSplit(const std::string& fileName, std::int32_t segmentSize,
                 RecordingFeedback& feedback) {
    // Capturing by reference is fine, since Call runs the lambda before it returns.
    return Call([&] { return partwright::SplitFile(fileName, segmentSize, feedback); });
}

Ending CallJoin(const std::string& fileName, RecordingFeedback& feedback) {
    return Call([&] { return partwright::JoinFile(fileName, feedback); });
}

} // namespace faults
