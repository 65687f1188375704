#pragma once

#include <QObject>

namespace partwright::ui {

// Installed on the application: every message box, ours and those that Qt's
// own dialogs show ("Are you sure you want to delete '…'?"), shows its texts
// as plain text. A box takes rich text by itself when a text looks like
// markup, and a file's name may well: "<b>x</b>.bin" would show as a bold x,
// "<img src=…>" as a picture.
class PlainTextBoxes : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace partwright::ui
