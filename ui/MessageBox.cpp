#include "MessageBox.h"

#include "Placement.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

namespace partwright::ui {

namespace {

struct TestHook {
    bool autoAnswer = false;
    std::function<void(const MessageBox::Shown&)> observer;
    std::vector<MessageBox::Shown> shown;
};

TestHook& Hook() {
    static TestHook hook;
    return hook;
}

// Room in a title bar besides the caption: the window menu or icon and up
// to five buttons (shade, stick, minimise, maximise, close) of 24 pixels.
constexpr int kTitleBarButtonsRoom = 6 * 24;

// A message box that places itself in the middle of its screen rather than
// over its parent window, and that is wide enough for the window manager to
// show its whole caption: Qt sizes it by its text alone, and a box that says
// "Done!!" would show "Inform" or "..." in its title bar.
class CentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

    bool event(QEvent* event) override {
        const bool handled = QMessageBox::event(event);
        // The base class settles its size anew on each layout request.
        if (event->type() == QEvent::LayoutRequest)
            MakeRoomForCaption();
        return handled;
    }

protected:
    void showEvent(QShowEvent* event) override {
        // The base class settles the box's size here, so the width and the
        // place can only be worked out after it.
        QMessageBox::showEvent(event);
        MakeRoomForCaption();
        PlaceOnScreen(*this, screen());
    }

private:
    void MakeRoomForCaption() {
        const int needed = MessageBox::CaptionWidth(windowTitle());
        if (width() < needed)
            setFixedWidth(needed);
    }
};

} // namespace

void MessageBox::Show(partwright::MessageKind kind, const QString& text) {
    Show(Caption(kind), Icon(kind), text);
}

void MessageBox::Show(const QString& caption, QMessageBox::Icon icon, const QString& text) {
    TestHook& hook = Hook();
    if (hook.autoAnswer) {
        const Shown box{caption, icon, text};
        hook.shown.push_back(box);
        if (hook.observer)
            hook.observer(box);
        return;
    }
    QWidget* owner = QApplication::activeWindow();
    CentredMessageBox box(owner);
    box.setIcon(icon);
    box.setWindowTitle(caption);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    if (owner != nullptr && owner->screen() != nullptr)
        box.setScreen(owner->screen());
    box.exec();
}

void MessageBox::SetAutoAnswer(bool on) {
    Hook().autoAnswer = on;
}

void MessageBox::SetObserver(std::function<void(const Shown&)> observer) {
    Hook().observer = std::move(observer);
}

const std::vector<MessageBox::Shown>& MessageBox::ShownBoxes() {
    return Hook().shown;
}

void MessageBox::ClearShownBoxes() {
    Hook().shown.clear();
}

int MessageBox::CaptionWidth(const QString& caption) {
    // Window managers draw titles in a bold sans serif font of 8 or 9
    // points; the larger, or the system's title font where it is larger.
    QFont title = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    title.setFamily(QStringLiteral("Sans"));
    title.setBold(true);
    title.setPointSizeF(std::max(9.0, title.pointSizeF()));
    return QFontMetrics(title).horizontalAdvance(caption) + kTitleBarButtonsRoom;
}

QString MessageBox::Caption(partwright::MessageKind kind) {
    return kind == partwright::MessageKind::Error ? QStringLiteral("Error")
                                                  : QStringLiteral("Information");
}

QMessageBox::Icon MessageBox::Icon(partwright::MessageKind kind) {
    return kind == partwright::MessageKind::Error ? QMessageBox::Critical
                                                  : QMessageBox::Information;
}

} // namespace partwright::ui
