#pragma once

#include <signal.h>

namespace partwright::cli {

// The width of the terminal on a descriptor, read again after the terminal
// says that it changed (SIGWINCH). One at a time: it owns the signal's
// handler while it lives.
class TerminalWidth {
public:
    explicit TerminalWidth(int fd);
    ~TerminalWidth();
    TerminalWidth(const TerminalWidth&) = delete;
    TerminalWidth& operator=(const TerminalWidth&) = delete;

    // The columns, or 80 where the terminal does not tell.
    int Columns();

private:
    void Read();

    int m_fd;
    int m_columns = 0;
    bool m_handling = false;
    struct sigaction m_previous {};
};

} // namespace partwright::cli
