/*
 * The signal handler only raises a flag; the next Columns() call clears it and asks the terminal
 * again, otherwise the stored width serves.
 */
#include "TerminalWidth.h"

#include <sys/ioctl.h>

#include <atomic>

namespace partwright::cli {

namespace {

constexpr int kUnknownWidth = 80;

std::atomic<bool> g_resized{false};

void NoteResize(int) {
    g_resized.store(true, std::memory_order_relaxed);
}

} // namespace

TerminalWidth::TerminalWidth(int fd) : m_fd(fd) {
    struct sigaction action {};
    action.sa_handler = NoteResize;
    sigemptyset(&action.sa_mask);
    // Without it a resize could end a blocked read or write with EINTR.
    action.sa_flags = SA_RESTART;
    m_handling = ::sigaction(SIGWINCH, &action, &m_previous) == 0;
    Read();
}

TerminalWidth::~TerminalWidth() {
    if (m_handling)
        ::sigaction(SIGWINCH, &m_previous, nullptr);
}

int TerminalWidth::Columns() {
    // Cleared before Read(), so a resize during it shows at the next call.
    if (g_resized.exchange(false, std::memory_order_relaxed))
        Read();
    return m_columns;
}

void TerminalWidth::Read() {
    winsize size{};
    // Success with 0 columns counts as unknown too.
    m_columns =
        ::ioctl(m_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : kUnknownWidth;
}

} // namespace partwright::cli
