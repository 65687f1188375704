/*
 * Destroys the window, then ends the program by the signal read from it beforehand; 0 means none.
 */
#include "WindowEnd.h"

#include "Unit1.h"

#include <partwright/StopSignals.h>

namespace partwright::app {

void CloseForGood(std::unique_ptr<TForm1> window) {
    const int endingSignal = window != nullptr ? window->EndingSignal() : 0;
    window.reset();
    if (endingSignal != 0)
        partwright::EndBySignal(endingSignal);
}

} // namespace partwright::app
