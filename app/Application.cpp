#include "Application.h"

#include "FailureReport.h"

#include <partwright/Failure.h>

#include <cstdio>
#include <exception>
#include <new>

namespace partwright::app {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportCurrentFailure();
    }
    return true;
}

void Application::Run() {
    for (;;) {
        try {
            exec();
            return;
        } catch (...) {
            ReportCurrentFailure();
        }
    }
}

void ReportCurrentFailure() noexcept {
    try {
        try {
            throw;
        } catch (const Failure& failure) {
            ui::ReportFailure(failure.Message());
        } catch (const std::bad_alloc&) {
            ui::ReportFailure(EOutOfMemory().Message());
        } catch (const std::exception& failure) {
            ui::ReportFailure(failure.what());
        } catch (...) {
            ui::ReportFailure("Unknown failure");
        }
    } catch (...) {
        // The report itself failed (no memory for the box): say so where we
        // still can and go on, as after any report.
        std::fputs("partwright: a failure could not be reported\n", stderr);
    }
}

} // namespace partwright::app
