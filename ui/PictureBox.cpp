#include "PictureBox.h"

#include <QMouseEvent>
#include <QPainter>

namespace partwright::ui {

PictureBox::PictureBox(const QString& fileName, QWidget* parent)
    : QWidget(parent), m_picture(fileName) {}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_picture);
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    QWidget::mousePressEvent(event);
}

// A click is a press and a release of the left button over the picture.
void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasPressed = m_pressed;
    if (event->button() == Qt::LeftButton)
        m_pressed = false;
    QWidget::mouseReleaseEvent(event);
    if (wasPressed && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace partwright::ui
