#pragma once

#include <QComboBox>

namespace partwright::ui {

// An editable combo box that completes the typed text inline from its items:
// the typed letters keep their own case and the added rest is selected, so
// that typing on replaces it. Typed text is never added as an item.
class PresetComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit PresetComboBox(QWidget* parent = nullptr);

    // Completes the text that ends at the cursor from the first item that
    // begins with it, ignoring case.
    void CompleteTypedText();
};

} // namespace partwright::ui
