#include "Application.h"

#include "FailureReport.h"

namespace partwright::app {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ui::ReportCurrentFailure();
    }
    return true;
}

void Application::Run() {
    for (;;) {
        try {
            exec();
            return;
        } catch (...) {
            ui::ReportCurrentFailure();
        }
    }
}

} // namespace partwright::app
