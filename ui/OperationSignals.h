#pragma once

#include <atomic>
#include <memory>

class QSocketNotifier;

namespace partwright {
class StopSignals;
}

namespace partwright::ui {

// While it lives, SIGINT, SIGTERM and SIGHUP stop the window's split or join
// as they stop the CLI's: the first sets the flag that the operation looks at
// between pieces of its copy, so that it removes what it was writing and
// throws Stopped; should the operation already be showing its last box, that
// box is closed, so that the operation returns. Whoever runs the operation
// then ends the window by that signal. Outside its life the signals keep the
// action they had: by default they end the program at once, with nothing
// being written.
class OperationSignals {
public:
    OperationSignals();
    ~OperationSignals();
    OperationSignals(const OperationSignals&) = delete;
    OperationSignals& operator=(const OperationSignals&) = delete;

    const std::atomic<bool>* Flag() const noexcept;
    // The signal that asked to stop, or 0.
    int Received() const noexcept;

private:
    // The operation copies on the window's thread, which runs the message
    // loop again only in the operation's last box: the handler wakes that
    // loop through a pipe.
    std::unique_ptr<QSocketNotifier> m_wake;
    std::unique_ptr<partwright::StopSignals> m_signals;
};

} // namespace partwright::ui
