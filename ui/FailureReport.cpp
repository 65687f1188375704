#include "FailureReport.h"

#include "MessageBox.h"

#include <partwright/Text.h>

#include <QApplication>

namespace partwright::ui {

void ReportFailure(const std::string& message) {
    const std::string shown = partwright::WithFullStop(message);
    MessageBox::Show(QApplication::applicationDisplayName(), QMessageBox::Critical,
                     QString::fromLocal8Bit(shown.data(), static_cast<qsizetype>(shown.size())));
}

} // namespace partwright::ui
