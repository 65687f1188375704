#pragma once

#include <atomic>

namespace partwright {

// SIGINT, SIGTERM and SIGHUP ask a split or join to stop: the first one sets
// the flag that the operation checks, so that it removes what it was writing
// and unwinds; a second of the same kind ends the program at once, unless
// the join has begun to commit (its commit flag is set), which it then lets
// finish, so that the exit status tells whether the file was replaced. One
// at a time: it owns the signals' handlers while it lives, and the flags
// start unset with each.
class StopSignals {
public:
    // wake: a descriptor that the first signal also writes a byte to (a
    // pipe's end that does not block), so that a program waiting for events
    // learns of the stop at once; -1 for none. It stays open for as long as
    // the program runs: a handler on another thread may still be writing to
    // it as this object ends.
    explicit StopSignals(int wake = -1);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The flag for the operation's options.
    const std::atomic<bool>* Flag() const noexcept;
    // The flag that a join sets as it commits (JoinOptions' committing).
    std::atomic<bool>* CommitFlag() const noexcept;
    // The signal that asked to stop, or 0.
    int Received() const noexcept;
    // Ends the program by the signal that asked to stop (EndBySignal).
    [[noreturn]] void EndByIt() const;
};

// Ends the program by signal with its default action, so that the caller
// sees it (the shell's 130 for SIGINT).
[[noreturn]] void EndBySignal(int signal);

} // namespace partwright
