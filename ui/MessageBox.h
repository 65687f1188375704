#pragma once

#include <partwright/Feedback.h>

#include <QMessageBox>
#include <QString>

#include <functional>
#include <vector>

namespace partwright::ui {

// The program's one way to show a modal message box: a caption, an icon,
// the text unchanged (plain, wrapped at word boundaries) and one OK button
// that Enter and Esc press; centred on the screen of the active window, and
// wide enough that the window manager shows the whole caption.
class MessageBox {
public:
    struct Shown {
        QString caption;
        QMessageBox::Icon icon;
        QString text;
    };

    // "Error" with the critical icon, "Information" with the information icon.
    static void Show(partwright::MessageKind kind, const QString& text);
    static void Show(const QString& caption, QMessageBox::Icon icon, const QString& text);

    // For tests: with auto-answer on, a box is not shown but recorded, and
    // the observer (if any) sees it first, as if the user were looking at
    // it; the call then returns as if OK was pressed.
    static void SetAutoAnswer(bool on);
    static void SetObserver(std::function<void(const Shown&)> observer);
    static const std::vector<Shown>& ShownBoxes();
    static void ClearShownBoxes();

    // The width a box needs for a window manager to show this caption whole
    // in its title bar, beside its buttons.
    static int CaptionWidth(const QString& caption);

    static QString Caption(partwright::MessageKind kind);
    static QMessageBox::Icon Icon(partwright::MessageKind kind);
};

} // namespace partwright::ui
