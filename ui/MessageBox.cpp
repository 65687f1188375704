#include "MessageBox.h"

#include "Placement.h"

#include <QApplication>
#include <QScreen>
#include <QShowEvent>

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

// A message box that places itself in the middle of its screen rather than
// over its parent window.
class CentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        // The base class settles the box's size here, so the place can only
        // be worked out after it.
        QMessageBox::showEvent(event);
        PlaceOnScreen(*this, screen());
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

QString MessageBox::Caption(partwright::MessageKind kind) {
    return kind == partwright::MessageKind::Error ? QStringLiteral("Error")
                                                  : QStringLiteral("Information");
}

QMessageBox::Icon MessageBox::Icon(partwright::MessageKind kind) {
    return kind == partwright::MessageKind::Error ? QMessageBox::Critical
                                                  : QMessageBox::Information;
}

} // namespace partwright::ui
