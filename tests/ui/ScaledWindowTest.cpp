// The window on a screen scaled by 1.5 (run with QT_SCALE_FACTOR=1.5): the
// layout keeps its design places, and the two pictures grow with the window,
// drawn from their copies at twice the size, so that they fill their areas
// and stay sharp.
#include "AnimatedPicture.h"
#include "PictureBox.h"
#include "Unit1.h"

#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include <cstdlib>
#include <memory>

class ScaledWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void layoutKeepsItsPlaces();
    void picturesComeFromTheirCopiesAtTwiceTheSize();
    void bannerFillsItsAreaSharply();

private:
    std::unique_ptr<TForm1> m_window;
};

namespace {

// The mean difference of two pictures of one size, per colour channel.
double MeanDifference(const QImage& a, const QImage& b) {
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < left.height(); ++y)
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * left.width() * left.height());
}

} // namespace

void ScaledWindowTest::initTestCase() {
    QCOMPARE(qGuiApp->devicePixelRatio(), 1.5);
    m_window = std::make_unique<TForm1>();
    Form1 = m_window.get();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void ScaledWindowTest::cleanupTestCase() {
    m_window.reset();
}

void ScaledWindowTest::layoutKeepsItsPlaces() {
    QCOMPARE(m_window->size(), QSize(343, 343));
    QCOMPARE(m_window->Image1->geometry(), QRect(0, 0, 81, 273));
    QCOMPARE(m_window->Image2->geometry(), QRect(16, 288, 313, 41));
}

void ScaledWindowTest::picturesComeFromTheirCopiesAtTwiceTheSize() {
    const QImage& banner = m_window->Image2->Picture();
    QCOMPARE(banner.size(), QSize(642, 82));
    QCOMPARE(banner.devicePixelRatio(), 2.0);
    QCOMPARE(m_window->Image1->FrameCount(), 49);
    for (int frame = 0; frame < m_window->Image1->FrameCount(); ++frame) {
        QCOMPARE(m_window->Image1->FrameImage(frame).size(), QSize(162, 546));
        QCOMPARE(m_window->Image1->FrameImage(frame).devicePixelRatio(), 2.0);
    }
}

// The banner's area, 313 x 41 at the design scale, is 470 x 62 screen
// pixels: drawn, it is the copy at twice the size brought down to that, not
// the picture at its own size stretched up (which blurs) and not the picture
// at its own size unscaled (which would leave a third of the area blank).
void ScaledWindowTest::bannerFillsItsAreaSharply() {
    const QImage shown = m_window->Image2->grab().toImage();
    QCOMPARE(shown.size(), QSize(470, 62));
    const QImage doubled(QStringLiteral(":/pictures/banner@2x.jpg"));
    const QImage single(QStringLiteral(":/pictures/banner.jpg"));
    const QSize whole(qRound(321 * 1.5), qRound(41 * 1.5));
    const QRect area(QPoint(0, 0), shown.size());
    const QImage fromDoubled =
        doubled.scaled(whole, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).copy(area);
    const QImage fromSingle =
        single.scaled(whole, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).copy(area);
    const double toDoubled = MeanDifference(shown, fromDoubled);
    const double toSingle = MeanDifference(shown, fromSingle);
    // Qt's painter and QImage::scaled filter a little differently.
    QVERIFY2(
        toDoubled < 6.0 && 1.5 * toDoubled < toSingle,
        qPrintable(QStringLiteral("off the doubled copy by %1, off the stretched picture by %2")
                       .arg(toDoubled)
                       .arg(toSingle)));
}

QTEST_MAIN(ScaledWindowTest)
#include "ScaledWindowTest.moc"
