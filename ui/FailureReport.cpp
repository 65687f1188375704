#include "FailureReport.h"

#include "MessageBox.h"

#include <partwright/Failure.h>
#include <partwright/TextRules.h>

#include <QApplication>

#include <cstdio>

namespace partwright::ui {

void ReportFailure(const std::string& message) {
    const std::string shown = partwright::WithFullStop(message);
    MessageBox::Show(QApplication::applicationDisplayName(), QMessageBox::Critical,
                     QString::fromLocal8Bit(shown.data(), static_cast<qsizetype>(shown.size())));
}

void ReportCurrentFailure() noexcept {
    try {
        ReportFailure(partwright::CurrentFailureText());
    } catch (...) {
        // The report itself failed (no memory for the box): say so where we
        // still can and go on, as after any report.
        std::fputs("partwright: a failure could not be reported\n", stderr);
    }
}

} // namespace partwright::ui
