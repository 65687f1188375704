#include "PlainTextBoxes.h"

#include <QEvent>
#include <QLabel>
#include <QMessageBox>

namespace partwright::ui {

bool PlainTextBoxes::eventFilter(QObject* watched, QEvent* event) {
    // Polished once, before it is first sized and shown; a text set later
    // keeps the format of its label.
    if (event->type() == QEvent::Polish) {
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            for (QLabel* label : box->findChildren<QLabel*>())
                label->setTextFormat(Qt::PlainText);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace partwright::ui
