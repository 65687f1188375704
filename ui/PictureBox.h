#pragma once

#include <QImage>
#include <QWidget>

namespace partwright::ui {

// A still picture drawn at its own size from the top-left corner; what
// reaches beyond the box is cut off (on a scaled screen it grows with the
// window, from its copy at twice the size where there is one). It says when
// it is clicked.
class PictureBox : public QWidget {
    Q_OBJECT

public:
    explicit PictureBox(const QString& fileName, QWidget* parent = nullptr);

    const QImage& Picture() const { return m_picture; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QImage m_picture;
    bool m_pressed = false;
};

} // namespace partwright::ui
