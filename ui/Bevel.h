#pragma once

#include <QWidget>

namespace partwright::ui {

// A lowered line or frame drawn on the window, with no input of its own.
class Bevel : public QWidget {
    Q_OBJECT

public:
    enum class Shape {
        Box,      // a frame around the whole box
        LeftLine, // a vertical line along the box's left edge
    };

    Bevel(Shape shape, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape m_shape;
};

} // namespace partwright::ui
