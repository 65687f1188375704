#include "BlockProgressBar.h"

#include <QStyle>
#include <QStyleFactory>

#include <algorithm>

namespace partwright::ui {

BlockProgressBar::BlockProgressBar(QWidget* parent)
    : QProgressBar(parent), m_blockStyle(QStyleFactory::create(QStringLiteral("Windows"))) {
    // The Windows style draws the bar as a row of blocks; the other styles
    // draw it smooth.
    if (m_blockStyle)
        setStyle(m_blockStyle.get());
    setRange(kMinimum, kMaximum);
    setValue(kMinimum);
    setOrientation(Qt::Horizontal);
    setTextVisible(false);
    setFocusPolicy(Qt::NoFocus);
}

BlockProgressBar::~BlockProgressBar() {
    // The widget must stop using the style before the style goes.
    setStyle(nullptr);
}

void BlockProgressBar::SetPosition(int position) {
    // setValue ignores a value outside the range instead of holding it.
    setValue(std::clamp(position, kMinimum, kMaximum));
}

void BlockProgressBar::RepaintNow() {
    if (value() != m_paintedPosition)
        repaint();
}

void BlockProgressBar::paintEvent(QPaintEvent* event) {
    QProgressBar::paintEvent(event);
    m_paintedPosition = value();
}

} // namespace partwright::ui
