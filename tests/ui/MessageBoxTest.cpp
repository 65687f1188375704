// The message boxes: the general failure report's caption, icon and
// full-stop rule, and a real box: plain text, one OK that Enter and Esc
// press, modal.
#include "MessageBox.h"

#include "FailureReport.h"
#include "NextModal.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using partwright::ui::MessageBox;
using partwright::ui::ReportFailure;

// Most of these tests only read the record of boxes answered automatically. The two realBox tests
// switch that off and work on the open box through OnNextModal.
class MessageBoxTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void failureReportFullStop_data();
    void failureReportFullStop();
    void failureReportCaptionFollowsTheTitle();
    void kindsGiveCaptionAndIcon_data();
    void kindsGiveCaptionAndIcon();
    void realBoxIsDismissedByItsKeys_data();
    void realBoxIsDismissedByItsKeys();
    void realBoxHasRoomForItsCaption_data();
    void realBoxHasRoomForItsCaption();
};

void MessageBoxTest::initTestCase() {
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvel - File Splitter"));
}

void MessageBoxTest::init() {
    // Switched on again for every test, because the realBox tests leave it off and a later box
    // would wait for a key that nobody presses.
    MessageBox::SetAutoAnswer(true);
    MessageBox::ClearShownBoxes();
}

// The last character decides. In these rows those that get no full stop lie between the blank
// (0x20) and the full stop itself (0x2E), while the digit 5 (0x35), the colon, the question mark,
// letters and anything above 0x7F get one.
void MessageBoxTest::failureReportFullStop_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a letter") << QByteArray("Out of memory") << "Out of memory.";
    QTest::newRow("a digit") << QByteArray("code 5") << "code 5.";
    QTest::newRow("a colon") << QByteArray("reason:") << "reason:.";
    QTest::newRow("a question mark") << QByteArray("why?") << "why?.";
    // The message ends in the two UTF-8 bytes C3 A9, which are one letter. The full stop has to
    // come after the whole letter, and the text has to be decoded as UTF-8.
    QTest::newRow("above 0x7F") << QByteArray("caf\xc3\xa9") << QString::fromUtf8("caf\xc3\xa9.");
    QTest::newRow("a full stop") << QByteArray("Stopped.") << "Stopped.";
    QTest::newRow("an exclamation mark") << QByteArray("Stop!") << "Stop!";
    // A message ending in a blank is left as it is, so the blank is neither removed nor followed
    // by a full stop.
    QTest::newRow("a blank") << QByteArray("Cannot open file \"/x\". ")
                             << "Cannot open file \"/x\". ";
    QTest::newRow("a comma") << QByteArray("a,") << "a,";
    QTest::newRow("a hyphen") << QByteArray("a-") << "a-";
    QTest::newRow("a parenthesis") << QByteArray("(a)") << "(a)";
    QTest::newRow("a double quote") << QByteArray("\"a\"") << "\"a\"";
    QTest::newRow("an apostrophe") << QByteArray("a'") << "a'";
    // Without a last character there is nothing to judge, and the box stays empty instead of
    // showing a lone full stop.
    QTest::newRow("empty") << QByteArray() << "";
}

void MessageBoxTest::failureReportFullStop() {
    QFETCH(QByteArray, message);
    QFETCH(QString, shown);
    ReportFailure(message.toStdString());
    QCOMPARE(MessageBox::ShownBoxes().size(), std::size_t{1});
    const MessageBox::Shown& box = MessageBox::ShownBoxes()[0];
    QCOMPARE(box.text, shown);
    QCOMPARE(box.caption, QStringLiteral("Quorvel - File Splitter"));
    QCOMPARE(box.icon, QMessageBox::Critical);
}

void MessageBoxTest::failureReportCaptionFollowsTheTitle() {
    QApplication::setApplicationDisplayName(QStringLiteral("Another Title"));
    ReportFailure("Stream write error");
    // Put back before the checks, as a failing QCOMPARE returns and the other tests expect the
    // usual title. The recorded box keeps the caption it had when it was shown.
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvel - File Splitter"));
    QCOMPARE(MessageBox::ShownBoxes().at(0).caption, QStringLiteral("Another Title"));
    QCOMPARE(MessageBox::ShownBoxes().at(0).text, QStringLiteral("Stream write error."));
}

void MessageBoxTest::kindsGiveCaptionAndIcon_data() {
    // The kind and the icon travel through the table as int and are cast back in the test, so
    // neither enum has to be registered with Qt's meta-type system.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("icon");
    QTest::newRow("Error") << int(partwright::MessageKind::Error) << "Error"
                           << int(QMessageBox::Critical);
    QTest::newRow("Information") << int(partwright::MessageKind::Information) << "Information"
                                 << int(QMessageBox::Information);
}

void MessageBoxTest::kindsGiveCaptionAndIcon() {
    QFETCH(int, kind);
    QFETCH(QString, caption);
    QFETCH(int, icon);
    MessageBox::Show(partwright::MessageKind(kind), QStringLiteral("Done!!"));
    const MessageBox::Shown& box = MessageBox::ShownBoxes().at(0);
    QCOMPARE(box.caption, caption);
    QCOMPARE(int(box.icon), icon);
    QCOMPARE(box.text, QStringLiteral("Done!!"));
}

void MessageBoxTest::realBoxIsDismissedByItsKeys_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
}

void MessageBoxTest::realBoxIsDismissedByItsKeys() {
    QFETCH(int, key);
    // From here on a real box opens and Show() does not return until it is closed.
    MessageBox::SetAutoAnswer(false);
    QWidget window;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // Texts that rich text would change are shown as they are.
    const QString text = QStringLiteral(" Can't recreate file.  <b>Please</b> try again.");
    // Each default differs from the value expected below, so a property that was never read cannot
    // pass as right.
    struct Seen {
        bool box = false;
        QString caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        QStringList buttons;
        Qt::WindowModality modality = Qt::NonModal;
    } seen;
    // Should the key not close it, the test still ends.
    const OnNextModal<QMessageBox> answer([&](QMessageBox& box) {
        // Everything is copied while the box is open, since the checks run only after Show() has
        // returned.
        seen.box = true;
        seen.caption = box.windowTitle();
        seen.icon = box.icon();
        seen.text = box.text();
        seen.format = box.textFormat();
        // Button texts can carry an ampersand that marks the shortcut letter. It is taken out, so
        // that "&OK" and "OK" compare alike.
        for (const QAbstractButton* button : box.buttons())
            seen.buttons << button->text().remove(u'&');
        seen.modality = box.windowModality();
        // The key comes last because it closes the box.
        QTest::keyClick(&box, Qt::Key(key));
    });
    // The helper above must exist before this call, which blocks: nothing after it runs while the
    // box is open.
    MessageBox::Show(partwright::MessageKind::Error, text);
    QVERIFY(seen.box);
    QCOMPARE(seen.caption, QStringLiteral("Error"));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.format, Qt::PlainText);
    QCOMPARE(seen.buttons, QStringList{QStringLiteral("OK")});
    // While the box is open the other windows take no input.
    QCOMPARE(seen.modality, Qt::ApplicationModal);
    // The key closed the box for good, and no modal window is left to block the next test.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void MessageBoxTest::realBoxHasRoomForItsCaption_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::newRow("a split's success") << "Information"
                                       << "Done!!";
    QTest::newRow("a join's success") << "Information"
                                      << "Complete!";
    QTest::newRow("no name") << "Error"
                             << "No File Selected!";
    QTest::newRow("the failure report") << "Quorvel - File Splitter"
                                        << "Out of memory.";
}

// Qt sizes a box by its text alone, and a window manager then cuts a caption
// that does not fit beside its title bar's buttons. The caption as the
// common window managers draw it, bold at 9 points, and five buttons of 24
// pixels (xfwm4's menu, shade, minimise, maximise and close; openbox has an
// icon and three) must fit; and the box stays in the middle of the screen.
void MessageBoxTest::realBoxHasRoomForItsCaption() {
    QFETCH(QString, caption);
    QFETCH(QString, text);
    MessageBox::SetAutoAnswer(false);
    QFont title(QStringLiteral("Sans"));
    title.setBold(true);
    title.setPointSize(9);
    // The width of the caption in pixels plus 5 * 24 = 120 for the buttons. A caption 200 pixels
    // wide would need a box of at least 320.
    const int needed = QFontMetrics(title).horizontalAdvance(caption) + 5 * 24;
    int width = 0;
    QPoint centre;
    const OnNextModal<QMessageBox> answer([&](QMessageBox& box) {
        // Size and place are read before the key, while the box is still on the screen.
        width = box.width();
        centre = box.frameGeometry().center();
        QTest::keyClick(&box, Qt::Key_Return);
    });
    // This form of Show() takes the caption and the icon directly, which lets the long title of
    // the failure report go through the same test as the short captions.
    MessageBox::Show(caption, QMessageBox::Information, text);
    QVERIFY2(width >= needed,
             qPrintable(QStringLiteral("%1 wide, %2 needed").arg(width).arg(needed)));
    const QPoint screenCentre = QApplication::primaryScreen()->availableGeometry().center();
    // Centres are whole pixels, so an odd width against an even one can be off by one. Only the
    // horizontal place is checked.
    QVERIFY(qAbs(centre.x() - screenCentre.x()) <= 1);
}

QTEST_MAIN(MessageBoxTest)
#include "MessageBoxTest.moc"
