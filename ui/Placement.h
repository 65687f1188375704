#pragma once

class QScreen;
class QWidget;

namespace partwright::ui {

// Places window, from its showEvent, in the middle across the free area of
// screen with one aboveParts-th of the free height above it (2: centred),
// title bar and frame included. The window manager frames a window only
// once it is mapped, so the frame is taken first as the program's other
// windows have it (none for the first), and the window is placed once more
// when it is framed, if the frame turned out otherwise. Does nothing
// without a screen.
void PlaceOnScreen(QWidget& window, const QScreen* screen, int aboveParts = 2);

} // namespace partwright::ui
