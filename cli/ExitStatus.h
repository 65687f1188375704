#pragma once

namespace partwright::cli {

enum ExitStatus : int {
    kSucceeded = 0,
    kRefused = 1, // an Error text of the operation, or a segment that check finds missing
    kFailed = 2,  // a failure the operation did not handle
    kUsage = 64,  // EX_USAGE
};

} // namespace partwright::cli
