#pragma once

class QScreen;
class QWidget;

namespace partwright::ui {

// Moves window, whose frame size is settled, to the middle across the free
// area of screen, with one aboveParts-th of the free height above it (2:
// centred). Does nothing without a screen.
void PlaceOnScreen(QWidget& window, const QScreen* screen, int aboveParts = 2);

} // namespace partwright::ui
