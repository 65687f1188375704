// The progress bar: positions held at the nearer end, the repaint on
// request, and the bar drawn in blocks.
#include "BlockProgressBar.h"

#include <QTest>

#include <limits>

using partwright::ui::BlockProgressBar;

namespace {

// Counts the paint events that reach the object it is installed on. An event filter runs before
// the object handles the event, so the count shows that a paint was delivered, whatever the bar
// then draws.
class PaintCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        // The base class returns false, so the event goes on to the bar and it still paints
        // itself.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class ProgressBarTest : public QObject {
    Q_OBJECT

private slots:
    void positionIsHeldInRange_data();
    void positionIsHeldInRange();
    void additionsDoNotPileUpAboveTheTop();
    void repaintNowDrawsAtOnceAndOnlyOnChange();
    void drawnInBlocks();
};

void ProgressBarTest::positionIsHeldInRange_data() {
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("held");
    QTest::newRow("inside") << 35 << 35;
    QTest::newRow("the bottom") << 0 << 0;
    QTest::newRow("the top") << 100 << 100;
    QTest::newRow("just above") << 101 << 100;
    QTest::newRow("far above") << std::numeric_limits<int>::max() << 100;
    QTest::newRow("just below") << -1 << 0;
    QTest::newRow("far below") << std::numeric_limits<int>::min() << 0;
}

void ProgressBarTest::positionIsHeldInRange() {
    QFETCH(int, set);
    QFETCH(int, held);
    BlockProgressBar bar;
    // No row expects 50, so a call that left the position alone would fail in every row.
    bar.SetPosition(50);
    bar.SetPosition(set);
    QCOMPARE(bar.Position(), held);
    QCOMPARE(bar.value(), held);
}

void ProgressBarTest::additionsDoNotPileUpAboveTheTop() {
    BlockProgressBar bar;
    bar.SetPosition(70);
    // 70 + 35 is 105, held at 100, and the next addition is held there too. Taking 30 off must
    // then give 70; if the excess were kept, 140 - 30 would still show a full bar.
    bar.SetPosition(bar.Position() + 35);
    bar.SetPosition(bar.Position() + 35);
    QCOMPARE(bar.Position(), 100);
    bar.SetPosition(bar.Position() - 30);
    QCOMPARE(bar.Position(), 70);
}

void ProgressBarTest::repaintNowDrawsAtOnceAndOnlyOnChange() {
    BlockProgressBar bar;
    bar.resize(241, 16);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Paints still pending from showing the window are handled before the counter is installed, so
    // that the first check can expect exactly 0.
    QCoreApplication::processEvents();
    PaintCounter paints;
    bar.installEventFilter(&paints);

    bar.RepaintNow();
    QCOMPARE(paints.count, 0);
    // No event loop runs between these: the bar must draw by itself.
    bar.SetPosition(40);
    bar.RepaintNow();
    QVERIFY(paints.count >= 1);
    // One change may bring more than one paint, so the later calls are compared with this count
    // and not with 1.
    const int afterChange = paints.count;
    bar.RepaintNow();
    bar.SetPosition(40);
    bar.RepaintNow();
    QCOMPARE(paints.count, afterChange);
    bar.removeEventFilter(&paints);
}

// Along the middle of the filled part the colour changes again and again:
// blocks with gaps, not one smooth band.
void ProgressBarTest::drawnInBlocks() {
    BlockProgressBar bar;
    bar.resize(241, 16);
    bar.SetPosition(60);
    const QImage image = bar.grab().toImage();
    int changes = 0;
    // At 60 of 100 the filled part of a 241 pixel wide bar ends near 144, so columns 4 to 129 lie
    // inside it. Row 8 is the middle of the 16 rows.
    for (int x = 5; x < 130; ++x)
        if (image.pixel(x, 8) != image.pixel(x - 1, 8))
            ++changes;
    QVERIFY2(changes >= 10, qPrintable(QString::number(changes)));
}

QTEST_MAIN(ProgressBarTest)
#include "ProgressBarTest.moc"
