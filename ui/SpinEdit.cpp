#include "SpinEdit.h"

#include <partwright/TextRules.h>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>

#include <algorithm>

namespace partwright::ui {

namespace {

constexpr int kButtonWidth = 15;

QChar DecimalSeparator() {
    const QString separator = QLocale().decimalPoint();
    return separator.isEmpty() ? QChar(u'.') : separator.front();
}

// A key that types a character into the field (what a key press with text
// does), as opposed to an editing or moving key and a shortcut.
bool TypesCharacter(const QKeyEvent& event) {
    if (event.text().isEmpty())
        return false;
    // Ctrl combinations are shortcuts or control characters and are let
    // through, so that the clipboard keys work. Alt+letter and Meta+letter
    // carry the letter itself and count as typed; so does Ctrl+Alt.
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier))
        return false;
    const char16_t first = event.text().front().unicode();
    // Delete arrives with the text DEL; it edits, it types nothing.
    return first != 0x7f;
}

// With Alt or Meta (and no Ctrl) a key asks for a shortcut rather than types:
// the window has no menu to take it, so any printable character it carries
// is dropped, digits included, as letters are. Control characters still
// edit, and Ctrl+Alt still types, as AltGr does on some keyboards.
bool AsksForShortcut(const QKeyEvent& event) {
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (!(modifiers & (Qt::AltModifier | Qt::MetaModifier)) || (modifiers & Qt::ControlModifier))
        return false;
    const QString text = event.text();
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 32; });
}

bool Accepted(QChar character) {
    const char16_t code = character.unicode();
    if (code == u'\r')
        return false;
    if (code < 32)
        return true;
    return (code >= u'0' && code <= u'9') || code == u'+' || code == u'-' ||
           character == DecimalSeparator();
}

class SpinEditField : public QLineEdit {
public:
    SpinEditField(SpinEdit& owner) : QLineEdit(&owner), m_owner(owner) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
            m_owner.StepBy(event->key() == Qt::Key_Up ? 1 : -1);
            event->accept();
            return;
        }
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter || TypesCharacter(*event)) {
            const QString text = event->text();
            if (enter || AsksForShortcut(*event) ||
                !std::all_of(text.begin(), text.end(), Accepted)) {
                QApplication::beep();
                event->accept();
                emit m_owner.characterRejected();
                return;
            }
        }
        QLineEdit::keyPressEvent(event);
    }

    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        const Qt::FocusReason reason = event->reason();
        if (reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason &&
            reason != Qt::PopupFocusReason)
            selectAll();
    }

    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        // Only a move to another control counts, not the window losing the
        // activation or a menu popping up.
        const Qt::FocusReason reason = event->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return;
        const std::int32_t value = m_owner.Value();
        if (value < SpinEdit::MinValue || value > SpinEdit::MaxValue)
            m_owner.SetValue(value);
    }

private:
    SpinEdit& m_owner;
};

QToolButton* MakeStepButton(QWidget* parent, Qt::ArrowType arrow) {
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRepeat(true);
    button->setAutoRepeatDelay(SpinEdit::kRepeatDelayMs);
    button->setAutoRepeatInterval(SpinEdit::kRepeatIntervalMs);
    button->setAutoRaise(false);
    return button;
}

} // namespace

SpinEdit::SpinEdit(QWidget* parent)
    : QWidget(parent), m_field(new SpinEditField(*this)), m_up(MakeStepButton(this, Qt::UpArrow)),
      m_down(MakeStepButton(this, Qt::DownArrow)) {
    setFocusProxy(m_field);
    setFocusPolicy(m_field->focusPolicy());
    m_field->setTextMargins(0, 0, kButtonWidth, 0);
    // A button steps at its press and at each repeat; giving the field the
    // focus first lets the keys go on from there.
    connect(m_up, &QToolButton::pressed, this, [this] {
        m_field->setFocus(Qt::OtherFocusReason);
        StepBy(Increment);
    });
    connect(m_down, &QToolButton::pressed, this, [this] {
        m_field->setFocus(Qt::OtherFocusReason);
        StepBy(-Increment);
    });
    SetValue(MinValue);
    LayOut();
}

std::int32_t SpinEdit::Value() const {
    const QByteArray text = m_field->text().toUtf8();
    return partwright::ParseInteger(std::string_view(text.constData(), text.size()))
        .value_or(MinValue);
}

void SpinEdit::SetValue(std::int64_t value) {
    const std::int64_t held = std::clamp<std::int64_t>(value, MinValue, MaxValue);
    m_field->setText(QString::number(held));
}

QString SpinEdit::Text() const {
    return m_field->text();
}

void SpinEdit::StepBy(int steps) {
    // Taken in 64 bits: a text of 2147483647 steps up to the top, not round.
    SetValue(std::int64_t{Value()} + steps);
}

void SpinEdit::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOut();
}

void SpinEdit::LayOut() {
    m_field->setGeometry(rect());
    // The buttons sit inside the field's frame, at its right.
    const int frame = 2;
    const int inner = height() - 2 * frame;
    const int upHeight = (inner + 1) / 2;
    const int left = width() - frame - kButtonWidth;
    m_up->setGeometry(left, frame, kButtonWidth, upHeight);
    m_down->setGeometry(left, frame + upHeight, kButtonWidth, inner - upHeight);
    m_up->raise();
    m_down->raise();
}

} // namespace partwright::ui
