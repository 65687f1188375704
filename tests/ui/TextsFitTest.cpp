// Every text that the design gives a control can be read whole in the
// window's font: the preset texts in the preset box's field after each
// choice, also once the focus has left, and in its list; the highest custom
// size in the spin box; every label and caption. Measured with the font's
// metrics against each control's room.
#include "PresetComboBox.h"
#include "PushButton.h"
#include "RadioGroup.h"
#include "SpinEdit.h"
#include "Unit1.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <memory>

class TextsFitTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void presetTextShowsWhole_data();
    void presetTextShowsWhole();
    void presetListShowsEveryText();
    void highestCustomSizeShowsWhole();
    void captionsFit_data();
    void captionsFit();
    void labelsFit_data();
    void labelsFit();

private:
    std::unique_ptr<TForm1> m_window;
};

namespace {

// Where the field draws its cursor, its scrolling applied: the middle of
// the rectangle that it reports around the cursor.
int CursorX(const QLineEdit& field) {
    const QRect around = field.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    return around.left() + around.width() / 2;
}

// Whether the field shows its whole text, unscrolled, where it stands now:
// the cursor's place as it was left lies where it would without scrolling,
// and the text's end is reached without scrolling either. A paint settles
// the field's scrolling, so each place is taken after one.
void VerifyWholeTextShows(QLineEdit& field) {
    const QString text = field.text();
    const QFontMetrics metrics(field.font());
    field.grab();
    const int cursor = field.cursorPosition();
    const int asLeft = CursorX(field);
    field.setCursorPosition(0);
    field.grab();
    const int start = CursorX(field);
    field.setCursorPosition(text.size());
    field.grab();
    const int end = CursorX(field);
    field.setCursorPosition(cursor);

    QVERIFY2(asLeft - start == metrics.horizontalAdvance(text.left(cursor)),
             qPrintable(QStringLiteral("\"%1\" is scrolled").arg(text)));
    QVERIFY2(end - start == metrics.horizontalAdvance(text),
             qPrintable(QStringLiteral("\"%1\" needs %2 pixels, the field shows %3")
                            .arg(text)
                            .arg(metrics.horizontalAdvance(text))
                            .arg(end - start)));
    QVERIFY(start >= 0 && end < field.width());
}

} // namespace

void TextsFitTest::initTestCase() {
    m_window = std::make_unique<TForm1>();
    Form1 = m_window.get();
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TextsFitTest::cleanupTestCase() {
    m_window.reset();
}

void TextsFitTest::presetTextShowsWhole_data() {
    QTest::addColumn<int>("item");
    QTest::newRow("1.4 MB - Floppy Disk") << 0;
    QTest::newRow("2.8 MB - Common Email Size") << 1;
    QTest::newRow("5 MB - Good Email Size") << 2;
    QTest::newRow("10 MB - Good For Large Files") << 3;
}

void TextsFitTest::presetTextShowsWhole() {
    QFETCH(int, item);
    TForm1& w = *m_window;
    // Chosen from the list with the keyboard, the focus in the field.
    w.ComboBox1->setFocus(Qt::TabFocusReason);
    w.ComboBox1->setCurrentIndex(item == 0 ? 1 : 0);
    QTest::keyClick(w.ComboBox1->lineEdit(), Qt::Key_Down);
    for (int i = w.ComboBox1->currentIndex(); i < item; ++i)
        QTest::keyClick(w.ComboBox1->lineEdit(), Qt::Key_Down);
    for (int i = w.ComboBox1->currentIndex(); i > item; --i)
        QTest::keyClick(w.ComboBox1->lineEdit(), Qt::Key_Up);
    QCOMPARE(w.ComboBox1->currentText(), w.ComboBox1->itemText(item));
    VerifyWholeTextShows(*w.ComboBox1->lineEdit());

    // And after the focus has moved on to the next control.
    QTest::keyClick(w.ComboBox1->lineEdit(), Qt::Key_Tab);
    QVERIFY(!w.ComboBox1->lineEdit()->hasFocus());
    QCOMPARE(w.ComboBox1->currentText(), w.ComboBox1->itemText(item));
    VerifyWholeTextShows(*w.ComboBox1->lineEdit());
    w.ComboBox1->setEditText(w.ComboBox1->itemText(0));
}

void TextsFitTest::presetListShowsEveryText() {
    TForm1& w = *m_window;
    w.ComboBox1->showPopup();
    QAbstractItemView* list = w.ComboBox1->view();
    QTRY_VERIFY(list->isVisible());
    for (int item = 0; item < w.ComboBox1->count(); ++item) {
        const QModelIndex index = list->model()->index(item, 0);
        QVERIFY2(list->sizeHintForIndex(index).width() <= list->viewport()->width(),
                 qPrintable(w.ComboBox1->itemText(item)));
    }
    w.ComboBox1->hidePopup();
}

void TextsFitTest::highestCustomSizeShowsWhole() {
    TForm1& w = *m_window;
    w.CheckBox1->click();
    w.SpinEdit1->SetValue(partwright::ui::SpinEdit::MaxValue);
    QCOMPARE(w.SpinEdit1->Text(), QStringLiteral("1000000000"));
    VerifyWholeTextShows(*w.SpinEdit1->Field());
    // The text ends before the up and down buttons begin.
    const QFontMetrics metrics(w.SpinEdit1->font());
    w.SpinEdit1->Field()->setCursorPosition(0);
    w.SpinEdit1->Field()->grab();
    const int textEnd =
        CursorX(*w.SpinEdit1->Field()) + metrics.horizontalAdvance(w.SpinEdit1->Text());
    QVERIFY2(textEnd < w.SpinEdit1->UpButton()->x(),
             qPrintable(QStringLiteral("the text ends at %1, the buttons begin at %2")
                            .arg(textEnd)
                            .arg(w.SpinEdit1->UpButton()->x())));
    w.SpinEdit1->SetValue(1);
    w.CheckBox1->click();
}

void TextsFitTest::captionsFit_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("RadioGroup1") << "RadioGroup1"
                                 << " What do you want to do? ";
    QTest::newRow("GroupBox1") << "GroupBox1"
                               << "Segment Sizes";
    QTest::newRow("Split Files") << "RadioGroup1/0"
                                 << "Split Files";
    QTest::newRow("Join Files") << "RadioGroup1/1"
                                << "Join Files";
    QTest::newRow("CheckBox1") << "CheckBox1"
                               << "Custom Segment Size";
    QTest::newRow("SpeedButton1") << "SpeedButton1"
                                  << "...";
    QTest::newRow("Button1") << "Button1"
                             << "Go !";
    QTest::newRow("Button2") << "Button2"
                             << "Close";
}

// A control's size hint is the room that its style needs for the text, the
// box or frame around it included.
void TextsFitTest::captionsFit() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QWidget* control = nullptr;
    if (name.startsWith(QLatin1String("RadioGroup1/")))
        control = m_window->RadioGroup1->Button(name.back().digitValue());
    else
        control = m_window->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    if (auto* box = qobject_cast<QGroupBox*>(control)) {
        QCOMPARE(box->title(), text);
        QVERIFY2(
            box->minimumSizeHint().width() <= box->width(),
            qPrintable(
                QStringLiteral("%1 of %2").arg(box->minimumSizeHint().width()).arg(box->width())));
        return;
    }
    QCOMPARE(control->property("text").toString(), text);
    // The height the style asks for may hold a focus frame around the text;
    // the text itself needs the font's height.
    const QSize needed = control->sizeHint();
    QVERIFY(QFontMetrics(control->font()).height() <= control->height());
    QVERIFY2(needed.width() <= control->width(),
             qPrintable(QStringLiteral("needs %1 x %2, has %3 x %4")
                            .arg(needed.width())
                            .arg(needed.height())
                            .arg(control->width())
                            .arg(control->height())));
}

void TextsFitTest::labelsFit_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("File Name:") << "Label1";
    QTest::newRow("Predefined") << "Label2";
    QTest::newRow("File Segment Size:") << "Label3";
    QTest::newRow("KB") << "Label4";
}

void TextsFitTest::labelsFit() {
    QFETCH(QString, name);
    const auto* label = m_window->findChild<QLabel*>(name);
    QVERIFY(label != nullptr);
    const QFontMetrics metrics(label->font());
    QVERIFY(metrics.horizontalAdvance(label->text()) <= label->width());
    QVERIFY(metrics.height() <= label->height());
}

QTEST_MAIN(TextsFitTest)
#include "TextsFitTest.moc"
