/*
 * Keeps a set of exclusive radio buttons that act as one Tab stop. The buttons' checked state is
 * the only record of the selection: ItemIndex reads it back, and SetItemIndex and the arrow keys
 * change it. A change comes back through the toggled signal, which moves the Tab stop to the newly
 * checked button. Positions follow from the group's size and font, so they are computed anew when
 * either changes.
 */
#include "RadioGroup.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QRadioButton>

namespace partwright::ui {

// A column count below 1 becomes 1, since LayOut divides by it.
RadioGroup::RadioGroup(const QString& caption, const QStringList& items, int columns,
                       QWidget* parent)
    : QGroupBox(caption, parent), m_columns(columns < 1 ? 1 : columns) {
    for (const QString& item : items) {
        auto* button = new QRadioButton(item, this);
        button->setAutoExclusive(true);
        button->installEventFilter(this);
        connect(button, &QRadioButton::toggled, this, &RadioGroup::UpdateFocusPolicies);
        m_buttons.push_back(button);
    }
    setFocusPolicy(Qt::NoFocus);
    UpdateFocusPolicies();
    LayOut();
}

int RadioGroup::ItemIndex() const {
    for (int i = 0; i < Count(); ++i)
        if (m_buttons[i]->isChecked())
            return i;
    return -1;
}

// An index out of range is ignored, so -1 does not clear the selection.
void RadioGroup::SetItemIndex(int index) {
    if (index >= 0 && index < Count())
        m_buttons[index]->setChecked(true);
}

bool RadioGroup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || Count() < 2)
        return QGroupBox::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    int step = 0;
    if (key == Qt::Key_Down || key == Qt::Key_Right)
        step = 1;
    else if (key == Qt::Key_Up || key == Qt::Key_Left)
        step = -1;
    if (step == 0)
        return QGroupBox::eventFilter(watched, event);
    for (int i = 0; i < Count(); ++i) {
        if (m_buttons[i] != watched)
            continue;
        // Adding Count() keeps the remainder from going negative: up from item 0 of 3 gives (0 - 1
        // + 3) % 3 = 2.
        QRadioButton* next = m_buttons[(i + step + Count()) % Count()];
        next->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        next->setChecked(true);
        return true;
    }
    return QGroupBox::eventFilter(watched, event);
}

void RadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    LayOut();
}

void RadioGroup::changeEvent(QEvent* event) {
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        LayOut();
}

// Tab reaches the group through its selected button only.
void RadioGroup::UpdateFocusPolicies() {
    const bool anyChecked = ItemIndex() >= 0;
    for (int i = 0; i < Count(); ++i) {
        // With nothing selected the first button is the Tab stop, or Tab could not enter the
        // group.
        const bool tabStop = m_buttons[i]->isChecked() || (!anyChecked && i == 0);
        m_buttons[i]->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

// The items fill the columns top to bottom, below the caption, each cell as
// wide as its column and as high as its share of the height left.
void RadioGroup::LayOut() {
    // Without items perColumn would be 0, and it is a divisor below.
    if (m_buttons.empty())
        return;
    // Rounded up: 5 items in 2 columns give (5 + 2 - 1) / 2 = 3 rows.
    const int perColumn = (Count() + m_columns - 1) / m_columns;
    const int textHeight = QFontMetrics(font()).height();
    const int buttonWidth = (width() - 10) / m_columns;
    const int spare = height() - textHeight - 5;
    const int buttonHeight = spare / perColumn;
    // Half the pixels that the division leaves go above the first row: 80 over 3 rows leaves 2, so
    // 1.
    const int topMargin = textHeight + 1 + (spare % perColumn) / 2;
    for (int i = 0; i < Count(); ++i) {
        m_buttons[i]->setGeometry((i / perColumn) * buttonWidth + 8,
                                  (i % perColumn) * buttonHeight + topMargin, buttonWidth,
                                  buttonHeight);
    }
}

} // namespace partwright::ui
