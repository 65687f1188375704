// The animated picture: how long each frame stays, that it starts once
// drawn, and that it runs round from the last frame to the first.
#include "AnimatedPicture.h"

#include <QTest>

using partwright::ui::AnimatedPicture;

class AnimationTest : public QObject {
    Q_OBJECT

private slots:
    void frameDuration_data();
    void frameDuration();
    void storedDelaysOfThePicture();
    void startsWhenDrawnAndRepeats();
};

void AnimationTest::frameDuration_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("ms");
    QTest::newRow("0 counts as 10") << 0 << 120;
    QTest::newRow("1 counts as 3") << 1 << 36;
    QTest::newRow("2 counts as 3") << 2 << 36;
    QTest::newRow("3") << 3 << 36;
    QTest::newRow("8") << 8 << 96;
    QTest::newRow("16") << 16 << 192;
    QTest::newRow("the largest") << 65535 << 786420;
}

void AnimationTest::frameDuration() {
    QFETCH(int, stored);
    QFETCH(int, ms);
    QCOMPARE(AnimatedPicture::FrameDurationMs(stored), ms);
}

void AnimationTest::storedDelaysOfThePicture() {
    AnimatedPicture picture(QStringLiteral(":/pictures/animation.gif"));
    QCOMPARE(picture.FrameCount(), 49);
    for (int frame = 0; frame < picture.FrameCount(); ++frame) {
        const int expected = (frame == 39 || frame == 48) ? 16 : 8;
        QCOMPARE(picture.StoredDelay(frame), expected);
    }
}

void AnimationTest::startsWhenDrawnAndRepeats() {
    AnimatedPicture picture(QStringLiteral(":/pictures/animation.gif"));
    picture.resize(81, 273);
    QVERIFY(!picture.IsPlaying());
    QCOMPARE(picture.CurrentFrame(), 0);
    picture.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picture));
    QTRY_VERIFY(picture.IsPlaying());
    // 47 frames of 96 ms and one of 192 ms: about 4.7 s to the last frame
    // and back to the first.
    QTRY_COMPARE_WITH_TIMEOUT(picture.CurrentFrame(), 48, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(picture.CurrentFrame(), 0, 2000);
    QVERIFY(picture.IsPlaying());
}

QTEST_MAIN(AnimationTest)
#include "AnimationTest.moc"
