#pragma once

#include <QApplication>

namespace partwright::app {

// The application object. Every event goes through notify(); a failure that
// escapes its handling is shown by the general failure report, and the
// event counts as handled, so the program goes on. It is given the
// program's name only: the program reads no command line, and so Qt reads
// none of its own options (-style, -reverse, -qwindowtitle, ...) either.
// Every message box it shows, Qt's own among them, shows plain text
// (PlainTextBoxes).
class Application : public QApplication {
    Q_OBJECT

public:
    explicit Application(char* programName);

    bool notify(QObject* receiver, QEvent* event) override;

    // Runs the message loop until the main window is closed; a failure that
    // escapes the loop's own steps is reported and the loop goes on.
    void Run();
};

} // namespace partwright::app
