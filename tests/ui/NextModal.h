#pragma once

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

// Acts on the modal window of type T that the code under test opens next,
// as soon as that window's own event loop turns; and closes whatever modal
// window is still open after five seconds, so that a test never hangs on a
// window it did not expect. Both end with this object.
template <typename T> class OnNextModal {
public:
    explicit OnNextModal(std::function<void(T&)> act) {
        QTimer::singleShot(0, &m_context, [act = std::move(act)] {
            if (auto* window = qobject_cast<T*>(QApplication::activeModalWidget()))
                act(*window);
        });
        QTimer::singleShot(5000, &m_context, [] {
            if (QWidget* window = QApplication::activeModalWidget())
                window->close();
        });
    }
    OnNextModal(const OnNextModal&) = delete;
    OnNextModal& operator=(const OnNextModal&) = delete;

private:
    QObject m_context;
};
