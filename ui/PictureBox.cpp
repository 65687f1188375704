#include "PictureBox.h"

#include "ScaledPicture.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

namespace partwright::ui {

PictureBox::PictureBox(const QString& fileName, QWidget* parent) : QWidget(parent) {
    const ScaledPicture picture = PictureFor(fileName, qGuiApp->devicePixelRatio());
    m_picture.load(picture.fileName);
    m_picture.setDevicePixelRatio(picture.ratio);
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // On a scaled screen the picture grows with the window, drawn from the
    // copy at twice the size where there is one.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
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
