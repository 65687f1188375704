#include "StopSignals.h"

#include <signal.h>

#include <cstdlib>
#include <iterator>

namespace partwright::cli {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> g_stop{false};
std::atomic<bool> g_committing{false};
std::atomic<int> g_received{0};
static_assert(std::atomic<int>::is_always_lock_free);

struct sigaction g_previous[std::size(kStopSignals)];

// Only calls that a signal handler may make.
void EndAtOnce(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    // Blocked while this handler runs: it ends the program as it returns.
    ::raise(signal);
}

void AskToStop(int signal) {
    int none = 0;
    if (g_received.compare_exchange_strong(none, signal, std::memory_order_relaxed)) {
        g_stop.store(true, std::memory_order_relaxed);
        return;
    }
    // A second signal: at once, unless the join commits, whose outcome the
    // exit status is then to tell.
    if (signal == none && !g_committing.load(std::memory_order_relaxed))
        EndAtOnce(signal);
}

} // namespace

StopSignals::StopSignals() {
    struct sigaction action {};
    action.sa_handler = AskToStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t each = 0; each < std::size(kStopSignals); ++each) {
        // A signal that the caller ignores (nohup, a background job) stays
        // ignored.
        if (::sigaction(kStopSignals[each], nullptr, &g_previous[each]) == 0 &&
            g_previous[each].sa_handler != SIG_IGN)
            ::sigaction(kStopSignals[each], &action, nullptr);
    }
}

StopSignals::~StopSignals() {
    for (std::size_t each = 0; each < std::size(kStopSignals); ++each)
        ::sigaction(kStopSignals[each], &g_previous[each], nullptr);
}

const std::atomic<bool>* StopSignals::Flag() const noexcept {
    return &g_stop;
}

std::atomic<bool>* StopSignals::CommitFlag() const noexcept {
    return &g_committing;
}

int StopSignals::Received() const noexcept {
    return g_received.load(std::memory_order_relaxed);
}

void StopSignals::EndByIt() const {
    const int signal = Received();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    ::sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    ::raise(signal);
    std::abort(); // not reached: the default action of each ends the process
}

} // namespace partwright::cli
