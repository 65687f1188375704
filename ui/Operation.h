#pragma once

#include <cstdint>
#include <string>

namespace partwright::ui {

class BlockProgressBar;

enum class Operation { Split, Join };

struct OperationOutcome {
    // Ended by its success box.
    bool done = false;
    // The signal that stopped it, or that came while it ran; 0 when none did.
    int endingSignal = 0;
};

// Runs a split of fileName into segments of segmentSize KB, or a join of the
// main file fileName, with the progress on bar and the boxes shown, until
// its end or until SIGINT, SIGTERM or SIGHUP stops it (OperationSignals).
// Failures that the operation does not handle itself are thrown.
OperationOutcome RunOperation(Operation operation, const std::string& fileName,
                              std::int32_t segmentSize, BlockProgressBar& bar);

} // namespace partwright::ui
