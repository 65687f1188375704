#include "AnimatedPicture.h"

#include "ScaledPicture.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>

namespace partwright::ui {

namespace {
constexpr int kMsPerHundredth = 12;
} // namespace

AnimatedPicture::AnimatedPicture(const QString& fileName, QWidget* parent) : QWidget(parent) {
    const ScaledPicture picture = PictureFor(fileName, qGuiApp->devicePixelRatio());
    QImageReader reader(picture.fileName);
    // The reader gives every frame composed over the ones before it, with
    // the transparent colour as alpha, so each can be drawn alone.
    for (QImage image = reader.read(); !image.isNull(); image = reader.read()) {
        // The reader counts a hundredth as 10 ms.
        const int hundredths = reader.nextImageDelay() / 10;
        // Drawn in the painter's own format, so that no paint converts it.
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(picture.ratio);
        m_frames.push_back(Frame{std::move(image), hundredths});
    }
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AnimatedPicture::ShowNextFrame);
}

int AnimatedPicture::FrameDurationMs(int storedHundredths) {
    int hundredths = storedHundredths;
    if (hundredths <= 0)
        hundredths = 10;
    else if (hundredths < 3)
        hundredths = 3;
    return hundredths * kMsPerHundredth;
}

void AnimatedPicture::paintEvent(QPaintEvent*) {
    if (m_frames.empty())
        return;
    QPainter painter(this);
    // On a scaled screen the picture grows with the window, drawn from the
    // copy at twice the size where there is one.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QPoint(0, 0), m_frames[m_current].image);
    if (!m_started && m_frames.size() > 1) {
        m_started = true;
        ScheduleNextFrame();
    }
}

void AnimatedPicture::ShowNextFrame() {
    m_current = (m_current + 1) % FrameCount();
    update();
    ScheduleNextFrame();
}

void AnimatedPicture::ScheduleNextFrame() {
    m_timer.start(FrameDurationMs(m_frames[m_current].hundredths));
}

} // namespace partwright::ui
