#pragma once

#include <QPushButton>

namespace partwright::ui {

// A push button that is never a default button: Enter and Space press it
// while it has the focus, and only then.
class PushButton : public QPushButton {
    Q_OBJECT

public:
    explicit PushButton(const QString& text, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace partwright::ui
