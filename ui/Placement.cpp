#include "Placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace partwright::ui {

namespace {

void Place(QWidget& window, const QScreen& screen, int aboveParts, const QMargins& frame) {
    const QRect area = screen.availableGeometry();
    const QSize size = window.size().grownBy(frame);
    // Placed by its client area, whose position means the same to Qt before
    // the window is framed and after, unlike a move of the frame.
    const QPoint frameAt(area.left() + (area.width() - size.width()) / 2,
                         area.top() + (area.height() - size.height()) / aboveParts);
    window.setGeometry(QRect(frameAt + QPoint(frame.left(), frame.top()), window.size()));
}

// The frame a window about to be shown will get: its own where it has had
// one, else that of the window it belongs to or of another of the program's
// framed windows, which the window manager decorates alike.
QMargins ExpectedFrame(const QWidget& window) {
    const QWindow* own = window.windowHandle();
    if (own != nullptr && !own->frameMargins().isNull())
        return own->frameMargins();
    const QWidget* owner = window.parentWidget();
    if (owner != nullptr && owner->window()->windowHandle() != nullptr) {
        const QMargins frame = owner->window()->windowHandle()->frameMargins();
        if (!frame.isNull())
            return frame;
    }
    for (const QWindow* other : QGuiApplication::topLevelWindows()) {
        if (other != own && other->isExposed() && !other->frameMargins().isNull())
            return other->frameMargins();
    }
    return {};
}

// Waits for the window's first exposure, by which the window manager has
// framed it, and places the window anew once with the frame it got; then
// goes. Anew even where the frame is the one expected: on a busy machine the
// window manager may have put the window where it chose before the place
// asked for reached it.
class PlacementWhenFramed : public QObject {
public:
    PlacementWhenFramed(QWidget& window, const QScreen* screen, int aboveParts)
        : QObject(window.windowHandle()), m_window(&window), m_screen(screen),
          m_aboveParts(aboveParts) {
        window.windowHandle()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Expose || !static_cast<QWindow*>(watched)->isExposed())
            return false;
        const QMargins frame = static_cast<QWindow*>(watched)->frameMargins();
        if (m_window != nullptr && m_screen != nullptr)
            Place(*m_window, *m_screen, m_aboveParts, frame);
        deleteLater();
        watched->removeEventFilter(this);
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QPointer<const QScreen> m_screen;
    int m_aboveParts;
};

} // namespace

void PlaceOnScreen(QWidget& window, const QScreen* screen, int aboveParts) {
    if (screen == nullptr)
        return;
    const QMargins expected = ExpectedFrame(window);
    Place(window, *screen, aboveParts, expected);
    if (window.windowHandle() != nullptr && !window.windowHandle()->isExposed())
        new PlacementWhenFramed(window, screen, aboveParts);
}

} // namespace partwright::ui
