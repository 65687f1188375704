#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace partwright {

// One piece that a code reads: length bytes of fd from offset on, and
// zeros beyond them up to the code's columns (a last segment that is short).
struct CodeInput {
    int fd = -1;
    std::int64_t offset = 0;
    std::int64_t length = 0;
    std::string path; // for failures
};

// One piece that a code makes: its first length bytes, given to put in
// order on the calling thread.
struct CodeOutput {
    std::int64_t length = 0;
    std::function<void(std::span<const std::uint8_t>)> put;
};

// Makes each output as the sum over GF(2^8) of the inputs times its row of
// coefficients (outputs.size() rows of inputs.size()), columns bytes of each,
// a slice of columns at a time, the slices read and coded on worker threads
// and given out in order, in memory that stays within a few MiB whatever the
// pieces' size and count. Each input is read once. Throws EReadError for an
// input that cannot be read or ends short, what put throws, and Stopped.
void RunCode(const std::vector<CodeInput>& inputs, const std::vector<CodeOutput>& outputs,
             const std::vector<std::uint8_t>& coefficients, std::int64_t columns,
             const std::atomic<bool>* stop);

} // namespace partwright
