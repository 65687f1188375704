/*
 * Failures are caught at two levels: notify() stops what one event's handling throws before it can
 * reach the loop, while Run() catches what escapes exec() itself and enters it again, until exec()
 * returns normally.
 */
#include "Application.h"

#include "FailureReport.h"
#include "PlainTextBoxes.h"

namespace partwright::app {

namespace {

// QApplication keeps the count and the list it is given for its whole life.
int g_argumentCount = 1;
// The second null ends the list, as argv's own does.
char* g_arguments[] = {nullptr, nullptr};

char** ProgramNameOnly(char* programName) {
    g_arguments[0] = programName;
    return g_arguments;
}

} // namespace

Application::Application(char* programName)
    : QApplication(g_argumentCount, ProgramNameOnly(programName)) {
    installEventFilter(new ui::PlainTextBoxes(this));
}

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
