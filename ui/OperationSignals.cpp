#include "OperationSignals.h"

#include <partwright/StopSignals.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace partwright::ui {

namespace {

struct WakePipe {
    int read = -1;
    int write = -1;
};

// One pipe for the program's life, never closed: a handler running on another
// thread as an operation ends may still write to it, and a descriptor number
// that was closed could by then name another file. Both ends do not block:
// a full pipe already holds a wake.
const WakePipe& ProgramWakePipe() {
    static const WakePipe pipe = [] {
        int ends[2];
        if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
            // The operations still stop; only a box up at that moment waits
            // for its OK.
            std::perror("partwright: no pipe for the stop signals");
            return WakePipe{};
        }
        return WakePipe{ends[0], ends[1]};
    }();
    return pipe;
}

void Drain(int fd) {
    char bytes[64];
    while (::read(fd, bytes, sizeof bytes) > 0) {
    }
}

} // namespace

OperationSignals::OperationSignals() {
    const WakePipe& pipe = ProgramWakePipe();
    if (pipe.read >= 0) {
        // A wake left from an earlier operation would close this one's box.
        Drain(pipe.read);
        m_wake = std::make_unique<QSocketNotifier>(pipe.read, QSocketNotifier::Read);
        QObject::connect(m_wake.get(), &QSocketNotifier::activated, m_wake.get(), [fd = pipe.read] {
            Drain(fd);
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
    }
    m_signals = std::make_unique<partwright::StopSignals>(pipe.write);
}

OperationSignals::~OperationSignals() = default;

const std::atomic<bool>* OperationSignals::Flag() const noexcept {
    return m_signals->Flag();
}

int OperationSignals::Received() const noexcept {
    return m_signals->Received();
}

} // namespace partwright::ui
