#include "Placement.h"

#include <QScreen>
#include <QWidget>

namespace partwright::ui {

void PlaceOnScreen(QWidget& window, const QScreen* screen, int aboveParts) {
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size = window.frameGeometry().size();
    window.move(area.left() + (area.width() - size.width()) / 2,
                area.top() + (area.height() - size.height()) / aboveParts);
}

} // namespace partwright::ui
