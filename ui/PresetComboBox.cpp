#include "PresetComboBox.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace partwright::ui {

namespace {

// Which typed keys complete: a character that lands in the text. Backspace,
// Delete, Tab, Esc and Enter carry control characters or no text: they take
// or move text and must not bring it back.
bool Completes(const QKeyEvent& event) {
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event.text();
    return !text.isEmpty() && text.front().isPrint();
}

class CompletingLineEdit : public QLineEdit {
public:
    explicit CompletingLineEdit(PresetComboBox& owner) : QLineEdit(&owner), m_owner(owner) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const QString before = text();
        QLineEdit::keyPressEvent(event);
        if (Completes(*event) && text() != before)
            m_owner.CompleteTypedText();
    }

private:
    PresetComboBox& m_owner;
};

} // namespace

PresetComboBox::PresetComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setLineEdit(new CompletingLineEdit(*this));
    // Qt's own completer would snap the typed case to the item's when editing
    // ends; the completion here keeps it.
    setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(true);
}

void PresetComboBox::CompleteTypedText() {
    QLineEdit* field = lineEdit();
    // Only text typed at the end is completed: a character typed in the
    // middle must not cut off what follows it.
    if (field->cursorPosition() != field->text().size())
        return;
    const QString typed = field->text();
    for (int i = 0; i < count(); ++i) {
        const QString item = itemText(i);
        if (!item.startsWith(typed, Qt::CaseInsensitive))
            continue;
        const QString rest = item.mid(typed.size());
        if (!rest.isEmpty()) {
            field->setText(typed + rest);
            field->setSelection(typed.size(), rest.size());
        }
        return;
    }
}

} // namespace partwright::ui
