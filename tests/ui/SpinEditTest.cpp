// The spin box: what typing lets in, paste, how the text reads as a value,
// setting with clamping, the value set anew when the focus leaves, stepping
// at both ends, and select-all when the focus arrives.
#include "SpinEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>
#include <memory>

using partwright::ui::SpinEdit;

// All tests share one window, built once in initTestCase; init brings back the locale, the focus
// and an empty field before each test function and each of its data rows. A test may therefore
// leave any text or focus behind, but must not delete the widgets or change their order.
class SpinEditTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void typing_data();
    void typing();
    void typingWithModifiers_data();
    void typingWithModifiers();
    void pasteIsNotFiltered_data();
    void pasteIsNotFiltered();
    void reading_data();
    void reading();
    void setting_data();
    void setting();
    void focusLeaving_data();
    void focusLeaving();
    void focusLeavingTheWindowChangesNothing();
    void stepping_data();
    void stepping();
    void buttonGivesFocusToField();
    void focusArriving_data();
    void focusArriving();

private:
    // Owns the two widgets below through Qt's parent and child tree, so neither of them may be
    // deleted by hand.
    std::unique_ptr<QWidget> m_window;
    SpinEdit* m_spin = nullptr;
    QLineEdit* m_other = nullptr;
};

void SpinEditTest::initTestCase() {
    m_window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(m_window.get());
    // The spin box is created before the line edit, and Qt's default Tab order follows creation.
    // focusLeaving and focusArriving rely on this: Tab leads from the spin box to m_other, and
    // Backtab leads back.
    m_spin = new SpinEdit(m_window.get());
    m_spin->setFixedSize(77, 22);
    m_other = new QLineEdit(m_window.get());
    layout->addWidget(m_spin);
    layout->addWidget(m_other);
    m_window->show();
    m_window->activateWindow();
    // Widgets get the keyboard focus only in the active window, so the tests cannot start before
    // this holds.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void SpinEditTest::init() {
    // The rows of typing() may leave a German default locale behind, which would change the
    // decimal separator for whatever runs next.
    QLocale::setDefault(QLocale::c());
    // focusLeavingTheWindowChangesNothing hands activation to another window, so it may have to be
    // taken back here before the focus can be set.
    if (!m_window->isActiveWindow()) {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }
    m_spin->Field()->setFocus(Qt::OtherFocusReason);
    m_spin->Field()->clear();
}

void SpinEditTest::cleanupTestCase() {
    // Deletes the spin box and the line edit as well; m_spin and m_other must not be used after
    // this.
    m_window.reset();
}

// The last column is the number of characters refused, and each of them must give one
// characterRejected signal.
void SpinEditTest::typing_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("dropped");
    const QLocale c = QLocale::c();
    const QLocale german(QLocale::German, QLocale::Germany);
    QTest::newRow("digits") << c << "0123456789"
                            << "0123456789" << 0;
    QTest::newRow("signs") << c << "+-+"
                           << "+-+" << 0;
    QTest::newRow("the decimal point") << c << "1.5"
                                       << "1.5" << 0;
    QTest::newRow("a comma where the point is the separator") << c << "1,5"
                                                              << "15" << 1;
    QTest::newRow("a comma where it is the separator") << german << "1,5"
                                                       << "1,5" << 0;
    QTest::newRow("a point where the comma is the separator") << german << "1.5"
                                                              << "15" << 1;
    // The letters a, B and x and the sign $ are refused, which makes four. The $ is refused only
    // as a typed key: reading_data shows that a text such as $1F, once in the field, is read as
    // hexadecimal.
    QTest::newRow("letters") << c << "1a2B$x"
                             << "12" << 4;
    QTest::newRow("blanks") << c << " 7 "
                            << "7" << 2;
    QTest::newRow("other signs") << c << "*/=%"
                                 << "" << 4;
    // The two bytes after the 5 are one character in UTF-8, so one signal is expected and not two.
    QTest::newRow("non-ASCII") << c << QString::fromUtf8("5\xc3\xa9") << "5" << 1;
}

void SpinEditTest::typing() {
    QFETCH(QLocale, locale);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(int, dropped);
    // The spin box was built once, before this call, so the German rows pass only if the separator
    // is looked up at the time of typing and not kept from construction.
    QLocale::setDefault(locale);
    // A new spy for each row starts its count at zero.
    QSignalSpy beeps(m_spin, &SpinEdit::characterRejected);
    for (const QChar typedChar : typed) {
        // keyClicks knows only ASCII keys.
        if (typedChar.unicode() < 128)
            QTest::keyClick(m_spin->Field(), typedChar.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, m_spin->Field(), Qt::Key_unknown, QString(typedChar),
                                Qt::NoModifier);
    }
    QCOMPARE(m_spin->Text(), text);
    QCOMPARE(beeps.count(), dropped);
}

void SpinEditTest::typingWithModifiers_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("keyText");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("dropped");
    QTest::newRow("Alt+letter is dropped") << int(Qt::Key_A) << int(Qt::AltModifier) << "a"
                                           << "" << 1;
    QTest::newRow("Alt+Shift+letter is dropped")
        << int(Qt::Key_B) << int(Qt::AltModifier | Qt::ShiftModifier) << "B"
        << "" << 1;
    QTest::newRow("Meta+letter is dropped") << int(Qt::Key_X) << int(Qt::MetaModifier) << "x"
                                            << "" << 1;
    QTest::newRow("Ctrl+Alt+letter is dropped")
        << int(Qt::Key_E) << int(Qt::ControlModifier | Qt::AltModifier) << "e"
        << "" << 1;
    QTest::newRow("Alt+Enter is dropped") << int(Qt::Key_Return) << int(Qt::AltModifier) << "\r"
                                          << "" << 1;
    QTest::newRow("Alt+digit is dropped") << int(Qt::Key_5) << int(Qt::AltModifier) << "5"
                                          << "" << 1;
    QTest::newRow("Alt+sign is dropped") << int(Qt::Key_Minus) << int(Qt::AltModifier) << "-"
                                         << "" << 1;
    QTest::newRow("Meta+digit is dropped") << int(Qt::Key_7) << int(Qt::MetaModifier) << "7"
                                           << "" << 1;
    // Unlike the same modifiers with a letter above, this types its character: the digit passes
    // the character rule, and Ctrl with Alt does not turn it into a shortcut. Alt alone with the
    // same digit is refused.
    QTest::newRow("Ctrl+Alt+digit types the digit, as AltGr does")
        << int(Qt::Key_5) << int(Qt::ControlModifier | Qt::AltModifier) << "5"
        << "5" << 0;
    QTest::newRow("Shift+letter is dropped") << int(Qt::Key_C) << int(Qt::ShiftModifier) << "C"
                                             << "" << 1;
}

// The typed-character rule looks at the character a key carries, whatever
// modifier types it; only Ctrl's shortcuts pass untested, and Alt or Meta
// with a printable character is a shortcut that the window does not have.
void SpinEditTest::typingWithModifiers() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, keyText);
    QFETCH(QString, text);
    QFETCH(int, dropped);
    QSignalSpy beeps(m_spin, &SpinEdit::characterRejected);
    // The text is handed over explicitly, so that the event carries this character whatever the
    // modifiers are.
    QTest::sendKeyEvent(QTest::Click, m_spin->Field(), Qt::Key(key), keyText,
                        Qt::KeyboardModifiers(modifiers));
    QCOMPARE(m_spin->Text(), text);
    QCOMPARE(beeps.count(), dropped);
}

void SpinEditTest::pasteIsNotFiltered_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("letters") << "abc";
    QTest::newRow("a number with blanks") << " 12 ";
}

// Enter and the editing keys: Enter is dropped with the beep, Backspace,
// Delete and the clipboard keys work.
void SpinEditTest::pasteIsNotFiltered() {
    QFETCH(QString, text);
    QSignalSpy beeps(m_spin, &SpinEdit::characterRejected);
    QApplication::clipboard()->setText(text);
    // The pasted letters and blanks would be refused as typed keys. Here they must arrive
    // unchanged, and without a signal, since the count below leaves room only for the one from
    // Enter.
    QTest::keyClick(m_spin->Field(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_spin->Text(), text);
    QTest::keyClick(m_spin->Field(), Qt::Key_Return);
    QCOMPARE(m_spin->Text(), text);
    QCOMPARE(beeps.count(), 1);
    QTest::keyClick(m_spin->Field(), Qt::Key_Backspace);
    QCOMPARE(m_spin->Text(), text.chopped(1));
    QTest::keyClick(m_spin->Field(), Qt::Key_Home);
    QTest::keyClick(m_spin->Field(), Qt::Key_Delete);
    // Traced for "abc": Backspace at the end leaves "ab", then Home and Delete leave "b". For " 12
    // " the same steps leave "12".
    QCOMPARE(m_spin->Text(), text.mid(1).chopped(1));
    QTest::keyClick(m_spin->Field(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_spin->Field(), Qt::Key_X, Qt::ControlModifier);
    QVERIFY(m_spin->Text().isEmpty());
    // The clipboard held the whole pasted text until now, so finding the shortened one shows that
    // Ctrl+X cut the text and did not merely delete it.
    QCOMPARE(QApplication::clipboard()->text(), text.mid(1).chopped(1));
    // Still the one signal from Enter: none of the editing keys may add another.
    QCOMPARE(beeps.count(), 1);
}

// Two rules show in these rows. A text that is no whole number within 32 bits reads as 1, and a
// number that can be read is returned as it is, even outside 1 to 1000000000; holding it in that
// range is left to setting, stepping and the loss of focus.
void SpinEditTest::reading_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("a number") << "250" << 250;
    QTest::newRow("zero is not raised to the lowest value") << "0" << 0;
    QTest::newRow("a negative number") << "-3" << -3;
    QTest::newRow("above the highest value") << "1000000001" << 1000000001;
    QTest::newRow("the top of 32 bits") << "2147483647" << std::numeric_limits<int>::max();
    // One more than the largest int, so it counts as unreadable and gives 1, neither a wrapped
    // negative number nor the top.
    QTest::newRow("beyond 32 bits") << "2147483648" << 1;
    // 1 * 16 + 15 = 31.
    QTest::newRow("hexadecimal") << "$1F" << 31;
    QTest::newRow("leading blanks") << "  12" << 12;
    // Blanks are skipped in front of the number but make it unreadable when they follow it.
    QTest::newRow("a trailing blank") << "12 " << 1;
    QTest::newRow("empty") << "" << 1;
    QTest::newRow("letters") << "abc" << 1;
    QTest::newRow("a decimal separator") << "1.5" << 1;
}

void SpinEditTest::reading() {
    QFETCH(QString, text);
    QFETCH(int, value);
    // setText sends no key events, so texts that could not be typed, such as "abc" or "$1F", still
    // get into the field.
    m_spin->Field()->setText(text);
    QCOMPARE(m_spin->Value(), value);
}

void SpinEditTest::setting_data() {
    // The column type and the type named in QFETCH must be the same, and the type of each value
    // must match too; hence the qint64 around every number.
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("in range") << qint64(42) << "42";
    QTest::newRow("the lowest") << qint64(1) << "1";
    QTest::newRow("zero is held at 1") << qint64(0) << "1";
    QTest::newRow("negative is held at 1") << qint64(-5) << "1";
    QTest::newRow("the highest") << qint64(1000000000) << "1000000000";
    QTest::newRow("above the top is held at 1000000000") << qint64(1000000001) << "1000000000";
}

void SpinEditTest::setting() {
    QFETCH(qint64, value);
    QFETCH(QString, text);
    m_spin->SetValue(value);
    QCOMPARE(m_spin->Text(), text);
}

// A text that can be read as a number is brought into 1 to 1000000000; one that cannot is left
// exactly as it stands. Value() alone cannot tell the two apart, because it gives 1 for an
// unreadable text as well as for "1".
void SpinEditTest::focusLeaving_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("after");
    QTest::newRow("in range stays") << "500"
                                    << "500";
    QTest::newRow("zero becomes 1") << "0"
                                    << "1";
    QTest::newRow("negative becomes 1") << "-7"
                                        << "1";
    QTest::newRow("above the top becomes the top") << "1000000001"
                                                   << "1000000000";
    QTest::newRow("the top of 32 bits becomes the top") << "2147483647"
                                                        << "1000000000";
    // As a signed 32-bit number, eight F digits are -1, which is below the lowest value and
    // becomes 1. Read as 4294967295 it would have gone to the top, and taken as unreadable it
    // would have stayed.
    QTest::newRow("hexadecimal out of range") << "$FFFFFFFF"
                                              << "1";
    QTest::newRow("beyond 32 bits stays") << "2147483648"
                                          << "2147483648";
    QTest::newRow("letters stay") << "abc"
                                  << "abc";
    QTest::newRow("a decimal separator stays") << "1.5"
                                               << "1.5";
    QTest::newRow("empty stays") << ""
                                 << "";
}

void SpinEditTest::focusLeaving() {
    QFETCH(QString, text);
    QFETCH(QString, after);
    m_spin->Field()->setText(text);
    QTest::keyClick(m_spin->Field(), Qt::Key_Tab);
    // Checked first, so that a Tab that did not move the focus is not mistaken for a text that
    // rightly stayed.
    QCOMPARE(QApplication::focusWidget(), m_other);
    QCOMPARE(m_spin->Text(), after);
}

void SpinEditTest::focusLeavingTheWindowChangesNothing() {
    // focusLeaving shows that "0" becomes "1" when the focus moves within the window, so an
    // unchanged "0" here shows that the two cases are told apart.
    m_spin->Field()->setText(QStringLiteral("0"));
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    QCOMPARE(m_spin->Text(), QStringLiteral("0"));
}

// The step is added to the value as it is read, and the sum is then held in range: "0" gives -1
// and so 1, while "abc" reads as 1 and goes up to 2.
void SpinEditTest::stepping_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("after");
    QTest::newRow("up") << "5" << 1 << "6";
    QTest::newRow("down") << "5" << -1 << "4";
    QTest::newRow("up at the top stays") << "1000000000" << 1 << "1000000000";
    QTest::newRow("down at the bottom stays") << "1" << -1 << "1";
    QTest::newRow("down from zero goes to 1") << "0" << -1 << "1";
    QTest::newRow("up from letters starts at 1") << "abc" << 1 << "2";
    // The sum does not fit into an int. A wrapped one would be negative and end at 1, so the row
    // asks for the top.
    QTest::newRow("up from the top of 32 bits") << "2147483647" << 1 << "1000000000";
    // One less is 1499999999, still too high, so the step down lands on the top itself.
    QTest::newRow("down from beyond the top") << "1500000000" << -1 << "1000000000";
}

void SpinEditTest::stepping() {
    QFETCH(QString, text);
    QFETCH(int, step);
    QFETCH(QString, after);
    // The arrow keys and the buttons do the same.
    m_spin->Field()->setText(text);
    QTest::keyClick(m_spin->Field(), step > 0 ? Qt::Key_Up : Qt::Key_Down);
    QCOMPARE(m_spin->Text(), after);
    // The key press has already changed the text, so the button needs the starting text again.
    m_spin->Field()->setText(text);
    QTest::mouseClick(step > 0 ? m_spin->UpButton() : m_spin->DownButton(), Qt::LeftButton);
    QCOMPARE(m_spin->Text(), after);
}

void SpinEditTest::buttonGivesFocusToField() {
    m_spin->SetValue(10);
    m_other->setFocus(Qt::OtherFocusReason);
    // Press and release are sent separately, to show which of the two makes the step.
    QTest::mousePress(m_spin->UpButton(), Qt::LeftButton);
    // One step at the press already.
    QCOMPARE(m_spin->Text(), QStringLiteral("11"));
    // The line edit had the focus before the press; it must go to the field and not stay on the
    // button.
    QCOMPARE(QApplication::focusWidget(), m_spin->Field());
    QTest::mouseRelease(m_spin->UpButton(), Qt::LeftButton);
    // The release adds no second step, and it follows the press too soon for the first repeat,
    // which is due after 400 ms.
    QCOMPARE(m_spin->Text(), QStringLiteral("11"));
    QCOMPARE(m_spin->UpButton()->autoRepeatDelay(), 400);
    QCOMPARE(m_spin->UpButton()->autoRepeatInterval(), 100);
    QCOMPARE(m_spin->DownButton()->autoRepeatDelay(), 400);
    QCOMPARE(m_spin->DownButton()->autoRepeatInterval(), 100);
}

void SpinEditTest::focusArriving_data() {
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("allSelected");
    QTest::newRow("by Tab") << int(Qt::TabFocusReason) << true;
    QTest::newRow("given by the program") << int(Qt::OtherFocusReason) << true;
    // A click places the cursor where the user pointed, so it must not select the whole text.
    QTest::newRow("by a mouse press") << int(Qt::MouseFocusReason) << false;
}

void SpinEditTest::focusArriving() {
    QFETCH(int, how);
    QFETCH(bool, allSelected);
    m_spin->SetValue(123456);
    // The focus has to be elsewhere first: init gave it to the field, and a widget that already
    // has the focus gets no new focus event.
    m_other->setFocus(Qt::OtherFocusReason);
    if (how == Qt::MouseFocusReason)
        QTest::mouseClick(m_spin->Field(), Qt::LeftButton, {}, QPoint(5, 11));
    else if (how == Qt::TabFocusReason)
        QTest::keyClick(m_other, Qt::Key_Backtab);
    else
        m_spin->setFocus(Qt::OtherFocusReason);
    QCOMPARE(QApplication::focusWidget(), m_spin->Field());
    // Compares two truths: for the mouse row the test asks only that the selection is not the
    // whole text.
    QCOMPARE(m_spin->Field()->selectedText() == QLatin1String("123456"), allSelected);
}

// Makes a main function with a QApplication, which the widgets and the clipboard need, and runs
// the private slots in the order of their declaration.
QTEST_MAIN(SpinEditTest)
#include "SpinEditTest.moc"
