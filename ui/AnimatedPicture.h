#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace partwright::ui {

// An animated GIF drawn at its own size from the top-left corner, neither
// scaled nor centred (on a scaled screen it grows with the window, from its
// copy at twice the size where there is one). It starts playing when it is first drawn and repeats
// for ever. Its timer runs on the window's thread, so the picture stands
// still while that thread is busy.
class AnimatedPicture : public QWidget {
    Q_OBJECT

public:
    explicit AnimatedPicture(const QString& fileName, QWidget* parent = nullptr);

    // How long a frame with this stored delay (in hundredths of a second)
    // stays: 12 ms per hundredth, a delay of 0 taken as 10, 1 or 2 as 3.
    static int FrameDurationMs(int storedHundredths);

    int FrameCount() const { return static_cast<int>(m_frames.size()); }
    int CurrentFrame() const { return m_current; }
    // The stored delay of a frame, in hundredths of a second.
    int StoredDelay(int frame) const { return m_frames.at(frame).hundredths; }
    const QImage& FrameImage(int frame) const { return m_frames.at(frame).image; }
    bool IsPlaying() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowNextFrame();
    void ScheduleNextFrame();

    struct Frame {
        QImage image; // already composed over the frames before it
        int hundredths;
    };
    std::vector<Frame> m_frames;
    int m_current = 0;
    bool m_started = false;
    QTimer m_timer;
};

} // namespace partwright::ui
