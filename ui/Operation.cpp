#include "Operation.h"

#include "OperationSignals.h"
#include "WindowFeedback.h"

#include <partwright/CodePages.h>
#include <partwright/Operations.h>

#include <cstdlib>

namespace partwright::ui {

OperationOutcome RunOperation(Operation operation, const std::string& fileName,
                              std::int32_t segmentSize, BlockProgressBar& bar) {
    WindowFeedback feedback(bar);
    const OperationSignals signals;
    // The one setting that the environment holds: the engine reads none.
    const std::string codePage = ChosenCodePage(std::getenv(kCodePageVariable));
    OperationOutcome outcome;
    try {
        outcome.done = operation == Operation::Split
                           ? partwright::SplitFile(fileName, segmentSize, feedback,
                                                   partwright::SplitOptions{.stop = signals.Flag(),
                                                                            .codePage = codePage})
                           : partwright::JoinFile(fileName, feedback,
                                                  partwright::JoinOptions{.stop = signals.Flag(),
                                                                          .codePage = codePage});
    } catch (...) {
        if (signals.Received() == 0)
            throw;
        // Stopped, as the signal asked, or another failure on the way to
        // the stop (the disk filled as the signal came): no box either way,
        // since the window ends, and what was being written is gone.
    }
    outcome.endingSignal = signals.Received();
    return outcome;
}

} // namespace partwright::ui
