#include "Bevel.h"

#include <QPainter>

namespace partwright::ui {

Bevel::Bevel(Shape shape, QWidget* parent) : QWidget(parent), m_shape(shape) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

// Lowered: the shadow colour at the top and left, the highlight at the
// bottom and right, one pixel each.
void Bevel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor highlight = palette().color(QPalette::Light);
    const int right = width() - 1;
    const int bottom = height() - 1;
    switch (m_shape) {
    case Shape::LeftLine:
        painter.setPen(shadow);
        painter.drawLine(0, 0, 0, bottom);
        painter.setPen(highlight);
        painter.drawLine(1, 0, 1, bottom);
        break;
    case Shape::Box:
        painter.setPen(shadow);
        painter.drawLine(0, 0, right, 0);
        painter.drawLine(0, 0, 0, bottom);
        painter.setPen(highlight);
        painter.drawLine(0, bottom, right, bottom);
        painter.drawLine(right, 0, right, bottom);
        break;
    }
}

} // namespace partwright::ui
