#include "BlockProgressBar.h"

#include <partwright/Feedback.h>

#include <QPainter>
#include <qdrawutil.h>

#include <algorithm>

namespace partwright::ui {

namespace {
constexpr int kFrame = 1;
constexpr int kPadding = 1;
constexpr int kGap = 2;
} // namespace

BlockProgressBar::BlockProgressBar(QWidget* parent) : QProgressBar(parent) {
    setRange(partwright::kLowestPosition, partwright::kHighestPosition);
    setValue(partwright::kLowestPosition);
    setOrientation(Qt::Horizontal);
    setTextVisible(false);
    setFocusPolicy(Qt::NoFocus);
}

void BlockProgressBar::SetPosition(int position) {
    // setValue ignores a value outside the range instead of holding it.
    setValue(partwright::HeldPosition(position));
}

void BlockProgressBar::RepaintNow() {
    if (value() != m_paintedPosition)
        repaint();
}

// Blocks two thirds as wide as the bar is high, two pixels apart; the last
// block is drawn whole once the position reaches into it.
void BlockProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    qDrawShadePanel(&painter, rect(), palette(), true, kFrame);
    const QRect inside = rect().adjusted(kFrame + kPadding, kFrame + kPadding, -(kFrame + kPadding),
                                         -(kFrame + kPadding));
    const int position = value();
    if (inside.isValid() && position > partwright::kLowestPosition) {
        const int filled = static_cast<int>(
            static_cast<long long>(inside.width()) * (position - partwright::kLowestPosition) /
            (partwright::kHighestPosition - partwright::kLowestPosition));
        const int block = std::max(1, inside.height() * 2 / 3);
        painter.setClipRect(inside);
        for (int x = 0; x < filled; x += block + kGap)
            painter.fillRect(inside.left() + x, inside.top(), block, inside.height(),
                             palette().brush(QPalette::Highlight));
    }
    m_paintedPosition = position;
}

} // namespace partwright::ui
