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

// The second press of a double click makes no click of its own: the first
// press and release were the click. Qt delivers that press as a press and
// then as a double click; the double click takes the press back.
void PictureBox::mouseDoubleClickEvent(QMouseEvent* event) {
    m_pressed = false;
    event->accept();
}

} // namespace partwright::ui
