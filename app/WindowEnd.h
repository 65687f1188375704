#pragma once

#include <memory>

class TForm1;

namespace partwright::app {

// Closes the window for good once the message loop has ended. Where a signal
// stopped the window's split or join, the program then ends by that signal,
// as the CLI does, so that whoever sent it sees it (128 + N in a shell);
// otherwise this returns.
void CloseForGood(std::unique_ptr<TForm1> window);

} // namespace partwright::app
