// The main window as it first shows: controls, texts, places, states, focus
// and keys; the enabled states of the size controls; the banner's link.
#include "AnimatedPicture.h"
#include "BlockProgressBar.h"
#include "FileDialog.h"
#include "MessageBox.h"
#include "PictureBox.h"
#include "PresetComboBox.h"
#include "PushButton.h"
#include "RadioGroup.h"
#include "SpinEdit.h"
#include "Unit1.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <memory>

using partwright::ui::MessageBox;

// Drives one real main window through simulated keys and clicks and compares what its public
// controls then show. The window is made once before the first test and shared by them all, so
// state left by one test reaches the next. Tests that change a choice, the custom size switch or
// the focus therefore put it back. Message boxes are not watched on screen but read from a shared
// record, which is emptied before each test and each data row. For the banner, a small receiver
// takes the place of the browser and collects the addresses that it is sent.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    // Kept in order of arrival and with duplicates, so a link opened twice shows as two entries.
    QList<QUrl> urls;

public slots:
    // Must stay a slot of this name: QDesktopServices finds it at run time through the string
    // "Open" and passes it the URL.
    void Open(const QUrl& url) { urls << url; }
};

// Qt Test runs the private slots in the order of their declaration, and takes a slot ending in
// _data as the table of rows for the test of the same name. initialState() comes first because it
// checks values that later tests change, and initialFocusAndTabOrder() needs the focus still where
// the window first put it.
class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void initialState();
    void geometry_data();
    void geometry();
    void frameAndFont();
    void pictures();
    void drawOrder();
    void initialFocusAndTabOrder();
    void tabOrderWithCustomSize();
    void labelsNameTheirControls_data();
    void labelsNameTheirControls();
    void radioGroupArrowKeys_data();
    void radioGroupArrowKeys();
    void enterPressesNoButton_data();
    void enterPressesNoButton();
    void enterAndSpaceOnFocusedButton_data();
    void enterAndSpaceOnFocusedButton();
    void customSizeSwitchesEnabledStates_data();
    void customSizeSwitchesEnabledStates();
    void bannerOpensWebSite_data();
    void bannerOpensWebSite();
    void closeButtonClosesWindow();

private:
    // Searches by object name at every depth, so controls inside GroupBox1 are found too. The
    // result is null when no widget has that name.
    QWidget* Widget(const char* name) const {
        return m_window->findChild<QWidget*>(QString::fromLatin1(name));
    }
    void ShowAndActivate();

    // Owns the window; Form1 only points to it. It lives from initTestCase() to cleanupTestCase().
    std::unique_ptr<TForm1> m_window;
};

void WindowTest::initTestCase() {
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvel - File Splitter"));
    // No test answers a message box; they only read the record in ShownBoxes(). This is set before
    // the window is made, so it already holds while the constructor runs.
    MessageBox::SetAutoAnswer(true);
    m_window = std::make_unique<TForm1>();
    // Set before the window is shown, so that code reached through showing it already finds the
    // global pointer filled.
    Form1 = m_window.get();
    ShowAndActivate();
}

// Runs before every test and again before every data row. The exact count of one box in
// enterAndSpaceOnFocusedButton() depends on it, as that test has three rows that each bring up a
// box.
void WindowTest::init() {
    MessageBox::ClearShownBoxes();
}

void WindowTest::cleanupTestCase() {
    // Destroys the window while the application object that QTEST_MAIN made still exists, which
    // widgets need.
    m_window.reset();
}

// Shows the window and waits until it is the active one. Without an active window
// QApplication::focusWidget() gives null, and the focus tests would have nothing to send keys to.
// closeButtonClosesWindow() calls this again to bring the window back.
void WindowTest::ShowAndActivate() {
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void WindowTest::initialState() {
    TForm1& w = *m_window;
    QCOMPARE(w.windowTitle(), QStringLiteral("Quorvel - File Splitter"));
    QCOMPARE(w.SegmentSize, 1400);

    QCOMPARE(w.RadioGroup1->title(), QStringLiteral(" What do you want to do? "));
    QCOMPARE(w.RadioGroup1->Count(), 2);
    QCOMPARE(w.RadioGroup1->Button(0)->text(), QStringLiteral("Split Files"));
    QCOMPARE(w.RadioGroup1->Button(1)->text(), QStringLiteral("Join Files"));
    QCOMPARE(w.RadioGroup1->ItemIndex(), 0);
    // Two columns: the items side by side.
    QCOMPARE(w.RadioGroup1->Button(0)->y(), w.RadioGroup1->Button(1)->y());
    // With equal y above, a smaller x puts "Split Files" to the left of "Join Files".
    QVERIFY(w.RadioGroup1->Button(0)->x() < w.RadioGroup1->Button(1)->x());

    QCOMPARE(w.GroupBox1->title(), QStringLiteral("Segment Sizes"));
    QCOMPARE(w.Label1->text(), QStringLiteral("File Name:"));
    QCOMPARE(w.Label2->text(), QStringLiteral("Predefined"));
    QCOMPARE(w.Label3->text(), QStringLiteral("File Segment Size:"));
    QCOMPARE(w.Label4->text(), QStringLiteral("KB"));
    QCOMPARE(w.CheckBox1->text(), QStringLiteral("Custom Segment Size"));
    QCOMPARE(w.SpeedButton1->text(), QStringLiteral("..."));
    QCOMPARE(w.Button1->text(), QStringLiteral("Go !"));
    QCOMPARE(w.Button2->text(), QStringLiteral("Close"));

    QVERIFY(w.Edit1->text().isEmpty());
    QCOMPARE(w.ComboBox1->currentText(), QStringLiteral("1.4 MB - Floppy Disk"));
    const QStringList items{
        QStringLiteral("1.4 MB - Floppy Disk"), QStringLiteral("2.8 MB - Common Email Size"),
        QStringLiteral("5 MB - Good Email Size"), QStringLiteral("10 MB - Good For Large Files")};
    QCOMPARE(w.ComboBox1->count(), items.size());
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(w.ComboBox1->itemText(i), items[i]);
    QVERIFY(w.ComboBox1->isEditable());
    QCOMPARE(w.ComboBox1->maxVisibleItems(), 8);
    // With NoInsert, text typed into the field and confirmed with Enter does not become a list
    // item, so the list keeps its four presets. An editable combo box gets a completer from Qt by
    // default; the null check below makes sure it was taken away, so that typing is not completed
    // to a preset.
    QCOMPARE(w.ComboBox1->insertPolicy(), QComboBox::NoInsert);
    QVERIFY(w.ComboBox1->completer() == nullptr);

    QVERIFY(!w.CheckBox1->isChecked());
    QVERIFY(w.Label2->isEnabled());
    QVERIFY(w.ComboBox1->isEnabled());
    QVERIFY(!w.Label3->isEnabled());
    QVERIFY(!w.Label4->isEnabled());
    QVERIFY(!w.SpinEdit1->isEnabled());
    QCOMPARE(w.SpinEdit1->Text(), QStringLiteral("1"));
    QCOMPARE(w.SpinEdit1->Value(), 1);

    QCOMPARE(w.ProgressBar1->minimum(), 0);
    QCOMPARE(w.ProgressBar1->maximum(), 100);
    QCOMPARE(w.ProgressBar1->Position(), 0);
    QCOMPARE(w.ProgressBar1->orientation(), Qt::Horizontal);
    QVERIFY(w.OpenDialog1->FileName().isEmpty());
}

// Each row names a control and gives its place as x, y, width, height in its parent. For example,
// Label2 at (8, 28) in GroupBox1 at (96, 56) lands at (104, 84) in the window.
void WindowTest::geometry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("box");
    // Places inside GroupBox1 are relative to its top-left corner.
    const struct {
        const char* name;
        QRect box;
    } rows[] = {
        {"RadioGroup1", {96, 0, 241, 49}},    {"GroupBox1", {96, 56, 241, 105}},
        {"Label2", {8, 28, 51, 13}},          {"ComboBox1", {80, 24, 153, 21}},
        {"CheckBox1", {8, 50, 129, 17}},      {"Label3", {8, 76, 87, 13}},
        {"SpinEdit1", {124, 72, 77, 22}},     {"Label4", {208, 76, 14, 13}},
        {"Label1", {96, 168, 50, 13}},        {"Edit1", {96, 184, 213, 21}},
        {"SpeedButton1", {312, 184, 25, 21}}, {"Button1", {96, 220, 113, 29}},
        {"Button2", {224, 220, 113, 29}},     {"ProgressBar1", {96, 256, 241, 16}},
        {"Image1", {0, 0, 81, 273}},          {"Bevel1", {88, 0, 17, 273}},
        {"Image2", {16, 288, 313, 41}},       {"Bevel2", {8, 280, 329, 57}},
    };
    for (const auto& row : rows)
        QTest::newRow(row.name) << QString::fromLatin1(row.name) << row.box;
}

// Compares every control with its designed rectangle exactly, except labels, whose width is only a
// lower bound.
void WindowTest::geometry() {
    QFETCH(QString, name);
    QFETCH(QRect, box);
    const QWidget* widget = m_window->findChild<QWidget*>(name);
    QVERIFY(widget != nullptr);
    const QRect actual = widget->geometry();
    if (qobject_cast<const QLabel*>(widget) != nullptr) {
        // A label may be wider than designed so that its text fits.
        QCOMPARE(actual.topLeft(), box.topLeft());
        QCOMPARE(actual.height(), box.height());
        QVERIFY2(actual.width() >= box.width(), qPrintable(name));
        // The designed width alone is not enough: where the font needs more room than that, the
        // label must have grown to its size hint. Growing may not move it, hence the exact
        // top-left corner and height above.
        QVERIFY2(actual.width() >= widget->sizeHint().width(), qPrintable(name));
    } else {
        QCOMPARE(actual, box);
    }
}

void WindowTest::frameAndFont() {
    TForm1& w = *m_window;
    QCOMPARE(w.size(), QSize(343, 343));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(w.minimumSize(), QSize(343, 343));
    QCOMPARE(w.maximumSize(), QSize(343, 343));
    const Qt::WindowFlags flags = w.windowFlags();
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
    QCOMPARE(w.palette().color(QPalette::Window), w.palette().color(QPalette::Button));

    // Centred on the screen when first shown.
    const QRect screen = w.screen()->availableGeometry();
    // The outer frame is centred, title bar included, not the client area. One pixel of difference
    // is allowed because QRect::center() rounds to whole pixels, so an odd and an even size cannot
    // match exactly.
    QVERIFY(qAbs(w.frameGeometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(w.frameGeometry().center().y() - screen.center().y()) <= 1);

    QCOMPARE(w.font().pixelSize(), 11);
    const QString family = w.font().family();
    QVERIFY2(family == QLatin1String("MS Sans Serif") ||
                 family == QLatin1String("Liberation Sans Narrow"),
             qPrintable(family));
    // The family asked for is the one drawn, not a substitute.
    QCOMPARE(QFontInfo(w.font()).family(), family);
    // findChildren() goes through all depths, so a control that sets a font of its own is caught
    // even inside a group box or a spin box.
    for (const QWidget* child : w.findChildren<QWidget*>()) {
        QCOMPARE(child->font().family(), family);
        QCOMPARE(child->font().pixelSize(), 11);
    }
}

void WindowTest::pictures() {
    TForm1& w = *m_window;
    QCOMPARE(w.Image1->FrameCount(), 49);
    // It plays once drawn, and goes on to the next frames.
    QTRY_VERIFY(w.Image1->IsPlaying());
    // Taken only once the animation plays. QTRY_VERIFY keeps the event loop running while it
    // waits, which the timers behind the frames need; a plain QVERIFY would look at the same frame
    // again.
    const int first = w.Image1->CurrentFrame();
    QTRY_VERIFY(w.Image1->CurrentFrame() != first);

    // The picture is 321 pixels wide and its box 313, so its last 8 columns are cut off. The point
    // (312, 40) probed below is the last visible pixel, at the bottom right; a picture scaled to
    // fit would show other columns there.
    QCOMPARE(w.Image2->Picture().size(), QSize(321, 41));
    QCOMPARE(w.Image2->cursor().shape(), Qt::PointingHandCursor);
    // Drawn unscaled from the top-left: the window shows the picture's own
    // pixels, cut off at the box's right edge.
    const QImage shown = w.Image2->grab().toImage();
    const QImage picture = w.Image2->Picture();
    for (const QPoint p : {QPoint(0, 0), QPoint(150, 20), QPoint(312, 40)})
        QCOMPARE(shown.pixelColor(p), picture.pixelColor(p));
}

void WindowTest::drawOrder() {
    // Among siblings, a later child is drawn over an earlier one.
    const QObjectList children = m_window->children();
    // The position among the window's direct children, which is Qt's stacking order from bottom to
    // top. A control nested deeper is not in that list and gives -1.
    const auto at = [&](const char* name) { return children.indexOf(Widget(name)); };
    const char* windowless[] = {"Bevel2", "Label1", "SpeedButton1", "Image1", "Bevel1", "Image2"};
    // Comparing neighbours is enough to fix the whole order. Image2 ends up as the topmost of
    // these, so the loop below needs to compare the other controls with it alone.
    for (std::size_t i = 1; i < std::size(windowless); ++i)
        QVERIFY2(at(windowless[i - 1]) < at(windowless[i]), windowless[i]);
    for (const char* windowed :
         {"RadioGroup1", "Edit1", "Button1", "ProgressBar1", "Button2", "GroupBox1"})
        QVERIFY2(at("Image2") < at(windowed), windowed);
}

void WindowTest::initialFocusAndTabOrder() {
    TForm1& w = *m_window;
    QCOMPARE(QApplication::focusWidget(), w.RadioGroup1->Button(0));
    // The selected button, the name, "Go !", "Close", the preset box, the
    // switch; the disabled spin box is skipped, and round again.
    const QList<QWidget*> order{w.Edit1,     w.Button1,   w.Button2,
                                w.ComboBox1, w.CheckBox1, w.RadioGroup1->Button(0)};
    // Each Tab goes to whatever has the focus then, so every step starts where the last one ended.
    // The sixth entry is the starting button again, which proves that the round closes.
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    // Backwards from the selected button lands on the switch.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), w.CheckBox1);
    w.RadioGroup1->Button(0)->setFocus(Qt::OtherFocusReason);
}

void WindowTest::tabOrderWithCustomSize() {
    TForm1& w = *m_window;
    // click() acts like the user's click and so runs the handler that switches the size controls,
    // but it does not move the focus.
    w.CheckBox1->click();
    w.Button2->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(w.Button2, Qt::Key_Tab);
    // The preset box is disabled now: the switch comes next, then the spin
    // box's field.
    QCOMPARE(QApplication::focusWidget(), w.CheckBox1);
    QTest::keyClick(w.CheckBox1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.SpinEdit1->Field());
    // Only the selected radio button is a tab stop.
    w.RadioGroup1->SetItemIndex(1);
    QTest::keyClick(w.SpinEdit1->Field(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.RadioGroup1->Button(1));
    QTest::keyClick(w.RadioGroup1->Button(1), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.Edit1);
    // Puts back the switch, the choice and the focus for the tests that follow.
    w.CheckBox1->click();
    w.RadioGroup1->SetItemIndex(0);
    w.RadioGroup1->Button(0)->setFocus(Qt::OtherFocusReason);
}

void WindowTest::labelsNameTheirControls_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("control");
    QTest::newRow("the file name") << "Label1"
                                   << "Edit1";
    QTest::newRow("the preset sizes") << "Label2"
                                      << "ComboBox1";
    QTest::newRow("the custom size") << "Label3"
                                     << "SpinEdit1";
}

// A screen reader names what takes the focus by the label whose buddy it
// is, by its name or by the relation "labelled by" (as Qt names an editable
// combo box on Linux by its text); the spin box's focus goes to its field,
// which must carry the name.
void WindowTest::labelsNameTheirControls() {
    QFETCH(QString, label);
    QFETCH(QString, control);
    auto* labelWidget = m_window->findChild<QLabel*>(label);
    // The temporary byte array lives until the end of this statement, long enough for Widget() to
    // make its QString from it.
    QWidget* controlWidget = Widget(control.toLatin1().constData());
    QVERIFY(labelWidget != nullptr && controlWidget != nullptr);
    QCOMPARE(labelWidget->buddy(), controlWidget);
    // A control that hands its focus on, as the spin box does to its field, is not what a screen
    // reader meets; the proxy is. A control without a proxy is checked itself.
    QWidget* focused =
        controlWidget->focusProxy() != nullptr ? controlWidget->focusProxy() : controlWidget;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(focused);
    QVERIFY(accessible != nullptr);
    if (accessible->text(QAccessible::Name) == labelWidget->text())
        return;
    // Reached only when the name is not the label's text. It is then enough that one of the
    // related objects is this very label widget.
    const auto labelledBy = accessible->relations(QAccessible::Label);
    QVERIFY2(
        std::any_of(labelledBy.begin(), labelledBy.end(),
                    [&](const auto& relation) { return relation.first->object() == labelWidget; }),
        qPrintable(QStringLiteral("named \"%1\", labelled by no \"%2\"")
                       .arg(accessible->text(QAccessible::Name), labelWidget->text())));
}

void WindowTest::radioGroupArrowKeys_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("right") << int(Qt::Key_Right);
    QTest::newRow("down") << int(Qt::Key_Down);
    QTest::newRow("left") << int(Qt::Key_Left);
    QTest::newRow("up") << int(Qt::Key_Up);
}

// Presses the same arrow twice. With two buttons every arrow leads to the other one, wrapping at
// the ends: Left from button 0 selects button 1, and Left again returns to 0. Selection and focus
// must move together, and each row ends as it began.
void WindowTest::radioGroupArrowKeys() {
    QFETCH(int, key);
    TForm1& w = *m_window;
    w.RadioGroup1->Button(0)->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(w.RadioGroup1->Button(0), Qt::Key(key));
    QCOMPARE(w.RadioGroup1->ItemIndex(), 1);
    QCOMPARE(QApplication::focusWidget(), w.RadioGroup1->Button(1));
    QTest::keyClick(w.RadioGroup1->Button(1), Qt::Key(key));
    QCOMPARE(w.RadioGroup1->ItemIndex(), 0);
    QCOMPARE(QApplication::focusWidget(), w.RadioGroup1->Button(0));
}

// Five controls with two keys each, and Esc on "Go !". Enter on "Go !" is left out, since there it
// does press the button, as enterAndSpaceOnFocusedButton() checks.
void WindowTest::enterPressesNoButton_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    for (const char* control : {"Edit1", "ComboBox1", "SpinEdit1", "CheckBox1", "RadioGroup1"}) {
        QTest::newRow(qPrintable(QStringLiteral("Enter in %1").arg(control)))
            << QString::fromLatin1(control) << int(Qt::Key_Return);
        QTest::newRow(qPrintable(QStringLiteral("Esc in %1").arg(control)))
            << QString::fromLatin1(control) << int(Qt::Key_Escape);
    }
    QTest::newRow("Esc on Go !") << QStringLiteral("Button1") << int(Qt::Key_Escape);
}

void WindowTest::enterPressesNoButton() {
    QFETCH(QString, control);
    QFETCH(int, key);
    TForm1& w = *m_window;
    const bool custom = control == QLatin1String("SpinEdit1");
    if (custom) {
        w.CheckBox1->setChecked(true);
        // setChecked() emits no clicked(), so the click handler is called by hand. Without it the
        // spin box would stay disabled and could not take the focus.
        w.CheckBox1Click();
    }
    QWidget* target = m_window->findChild<QWidget*>(control);
    // The group box itself is not what takes the keys; its first radio button is.
    if (control == QLatin1String("RadioGroup1"))
        target = w.RadioGroup1->Button(0);
    target->setFocus(Qt::OtherFocusReason);
    // Read after the custom size has been set up, so the comparison below shows only what the key
    // did.
    const bool checked = w.CheckBox1->isChecked();
    QSignalSpy go(w.Button1, &QPushButton::clicked);
    QSignalSpy close(w.Button2, &QPushButton::clicked);
    // Sent to the widget that really has the focus, which for SpinEdit1 is its inner field and not
    // the target itself.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(go.count(), 0);
    QCOMPARE(close.count(), 0);
    // With no file name given, a "Go !" that ran in some way other than a click would leave a box
    // here. The next check catches an Esc that closed the window.
    QVERIFY(MessageBox::ShownBoxes().empty());
    QVERIFY(w.isVisible());
    QCOMPARE(w.CheckBox1->isChecked(), checked);
    if (custom) {
        w.CheckBox1->setChecked(false);
        w.CheckBox1Click();
    }
}

void WindowTest::enterAndSpaceOnFocusedButton_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void WindowTest::enterAndSpaceOnFocusedButton() {
    QFETCH(int, key);
    TForm1& w = *m_window;
    // An empty name makes "Go !" stop at its message, so the test starts no split or join.
    w.Edit1->clear();
    w.Button1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.Button1, Qt::Key(key));
    // "Go !" with no name says so.
    QCOMPARE(MessageBox::ShownBoxes().size(), std::size_t{1});
    QCOMPARE(MessageBox::ShownBoxes()[0].text, QStringLiteral("No File Selected!"));
}

void WindowTest::customSizeSwitchesEnabledStates_data() {
    QTest::addColumn<bool>("byKey");
    QTest::newRow("click") << false;
    QTest::newRow("Space") << true;
}

void WindowTest::customSizeSwitchesEnabledStates() {
    QFETCH(bool, byKey);
    TForm1& w = *m_window;
    // Both values differ from the ones at the start, the first preset and 1, so a control that
    // fell back to its default when disabled would be noticed.
    w.ComboBox1->setEditText(QStringLiteral("5 MB - Good Email Size"));
    w.SpinEdit1->SetValue(42);
    const auto toggle = [&] {
        if (byKey) {
            w.CheckBox1->setFocus(Qt::TabFocusReason);
            QTest::keyClick(w.CheckBox1, Qt::Key_Space);
        } else {
            QTest::mouseClick(w.CheckBox1, Qt::LeftButton);
        }
    };
    const auto expectCustom = [&](bool custom) {
        QCOMPARE(w.CheckBox1->isChecked(), custom);
        QCOMPARE(w.Label2->isEnabled(), !custom);
        QCOMPARE(w.ComboBox1->isEnabled(), !custom);
        QCOMPARE(w.Label3->isEnabled(), custom);
        QCOMPARE(w.Label4->isEnabled(), custom);
        QCOMPARE(w.SpinEdit1->isEnabled(), custom);
        // Disabled controls keep their values.
        QCOMPARE(w.ComboBox1->currentText(), QStringLiteral("5 MB - Good Email Size"));
        QCOMPARE(w.SpinEdit1->Text(), QStringLiteral("42"));
    };
    // Switches on and off again, so both directions are checked and the box ends unchecked for the
    // next row.
    toggle();
    expectCustom(true);
    toggle();
    expectCustom(false);
    w.ComboBox1->setEditText(QStringLiteral("1.4 MB - Floppy Disk"));
    w.SpinEdit1->SetValue(1);
    w.RadioGroup1->Button(0)->setFocus(Qt::OtherFocusReason);
}

void WindowTest::bannerOpensWebSite_data() {
    QTest::addColumn<bool>("doubleClick");
    QTest::newRow("a click opens it") << false;
    QTest::newRow("a double click opens it once") << true;
}

// Sends one click, or that click followed by the events of a second one, and expects the address
// exactly once either way.
void WindowTest::bannerOpensWebSite() {
    QFETCH(bool, doubleClick);
    const QUrl site(QStringLiteral(PARTWRIGHT_WEBSITE));
    UrlCatcher catcher;
    // While this is set, QDesktopServices::openUrl() hands URLs of this scheme to the catcher and
    // starts no browser.
    QDesktopServices::setUrlHandler(site.scheme(), &catcher, "Open");
    const QPoint where(100, 20);
    QTest::mouseClick(m_window->Image2, Qt::LeftButton, {}, where);
    // The second click of a double click as a widget takes it from the
    // window system: a press, the double click, the release.
    // (QTest::mouseDClick sends the double click alone.)
    if (doubleClick) {
        for (const QEvent::Type type :
             {QEvent::MouseButtonPress, QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            // buttons() in a mouse event tells what is held after it: the left button for the
            // press and the double click, nothing for the release.
            const Qt::MouseButtons held =
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(type, where, m_window->Image2->mapToGlobal(where), Qt::LeftButton,
                              held, Qt::NoModifier);
            QApplication::sendEvent(m_window->Image2, &event);
        }
    }
    // Removed before the comparison, because a failing QCOMPARE returns at once and would leave
    // the handler pointing at a catcher that no longer exists.
    QDesktopServices::unsetUrlHandler(site.scheme());
    QCOMPARE(catcher.urls, QList<QUrl>{site});
}

void WindowTest::closeButtonClosesWindow() {
    QTest::mouseClick(m_window->Button2, Qt::LeftButton);
    // Closing must hide the window without deleting it: m_window still owns it, and it is shown
    // again below.
    QVERIFY(!m_window->isVisible());
    QVERIFY(MessageBox::ShownBoxes().empty());
    ShowAndActivate();
}

// Supplies main() with a QApplication and runs WindowTest. The moc file included below is needed
// because both classes with Q_OBJECT are defined in a source file and not in a header.
QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
