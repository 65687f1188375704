// The preset box's inline completion: the typed letters keep their case, the
// added rest is selected, and the text stays as typed when editing ends.
#include "PresetComboBox.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using partwright::ui::PresetComboBox;

// Types into the line edit of a real PresetComboBox and compares its text and selection. The tests
// share one box with four presets, whose order matters: where several items match, the first one
// is taken.
class ComboBoxTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void completion_data();
    void completion();
    void typingOnReplacesTheRest();
    void backspaceAndDeleteDoNotComplete_data();
    void backspaceAndDeleteDoNotComplete();
    void typedCaseSurvivesTheEndOfEditing_data();
    void typedCaseSurvivesTheEndOfEditing();
    void typingInTheMiddleKeepsWhatFollows();

private:
    std::unique_ptr<QWidget> m_window;
    // This box and m_other belong to m_window through Qt's parent relation, so both pointers are
    // invalid after cleanupTestCase.
    PresetComboBox* m_combo = nullptr;
    // A second field, so that Tab has somewhere to move the focus.
    QLineEdit* m_other = nullptr;
};

void ComboBoxTest::initTestCase() {
    m_window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(m_window.get());
    m_combo = new PresetComboBox(m_window.get());
    m_combo->addItems(
        {QStringLiteral("1.4 MB - Floppy Disk"), QStringLiteral("2.8 MB - Common Email Size"),
         QStringLiteral("5 MB - Good Email Size"), QStringLiteral("10 MB - Good For Large Files")});
    m_other = new QLineEdit(m_window.get());
    layout->addWidget(m_combo);
    layout->addWidget(m_other);
    m_window->show();
    m_window->activateWindow();
    // Focus changes take effect only in an active window, so the tests must not start before it is
    // one.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void ComboBoxTest::init() {
    // The test that presses Tab leaves the focus on the other field, so it is brought back before
    // each test.
    m_combo->setFocus(Qt::OtherFocusReason);
    m_combo->lineEdit()->clear();
}

void ComboBoxTest::cleanupTestCase() {
    m_window.reset();
}

// The expected text is what was typed plus the rest of the matching item, and that rest is
// selected: "1.4 m" followed by "B - Floppy Disk".
void ComboBoxTest::completion_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("selected");
    QTest::newRow("a lower-case m keeps its case") << "1.4 m"
                                                   << "1.4 mB - Floppy Disk"
                                                   << "B - Floppy Disk";
    // "1" begins both "1.4 MB - Floppy Disk" and "10 MB - Good For Large Files"; the earlier item
    // wins.
    QTest::newRow("the first item that matches") << "1"
                                                 << "1.4 MB - Floppy Disk"
                                                 << ".4 MB - Floppy Disk";
    QTest::newRow("a later item") << "10"
                                  << "10 MB - Good For Large Files"
                                  << " MB - Good For Large Files";
    // The ten typed characters stand in for the first ten of the item, so the small c stays in
    // front of "ommon Email Size".
    QTest::newRow("all in lower case") << "2.8 mb - c"
                                       << "2.8 mb - common Email Size"
                                       << "ommon Email Size";
    // The item matches, but nothing of it is left to add, so nothing is selected.
    QTest::newRow("a whole item in other case") << "5 mb - good email size"
                                                << "5 mb - good email size"
                                                << "";
    QTest::newRow("no item matches") << "7"
                                     << "7"
                                     << "";
    // Up to "1.4 MB" the rest is filled in and selected. The x overwrites that selection, and as
    // no item begins with "1.4 MBx", nothing new is added.
    QTest::newRow("no longer matching") << "1.4 MBx"
                                        << "1.4 MBx"
                                        << "";
}

void ComboBoxTest::completion() {
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(QString, selected);
    // keyClicks sends one key at a time, so completion runs after each letter and the next letter
    // replaces the selected rest.
    QTest::keyClicks(m_combo->lineEdit(), typed);
    QCOMPARE(m_combo->currentText(), text);
    QCOMPARE(m_combo->lineEdit()->selectedText(), selected);
}

void ComboBoxTest::typingOnReplacesTheRest() {
    QTest::keyClicks(m_combo->lineEdit(), QStringLiteral("1"));
    QCOMPARE(m_combo->currentText(), QStringLiteral("1.4 MB - Floppy Disk"));
    // The 0 overwrites the selected ".4 MB - Floppy Disk" and leaves "10", which fits a different
    // item.
    QTest::keyClicks(m_combo->lineEdit(), QStringLiteral("0"));
    QCOMPARE(m_combo->currentText(), QStringLiteral("10 MB - Good For Large Files"));
    QCOMPARE(m_combo->lineEdit()->selectedText(), QStringLiteral(" MB - Good For Large Files"));
}

void ComboBoxTest::backspaceAndDeleteDoNotComplete_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Backspace") << int(Qt::Key_Backspace);
    QTest::newRow("Delete") << int(Qt::Key_Delete);
}

void ComboBoxTest::backspaceAndDeleteDoNotComplete() {
    QFETCH(int, key);
    QTest::keyClicks(m_combo->lineEdit(), QStringLiteral("2.8"));
    QCOMPARE(m_combo->currentText(), QStringLiteral("2.8 MB - Common Email Size"));
    // The selected rest goes and does not come back.
    QTest::keyClick(m_combo->lineEdit(), Qt::Key(key));
    QCOMPARE(m_combo->currentText(), QStringLiteral("2.8"));
    // Nothing is selected any more, so this one takes the 8 itself. "2." still begins an item, yet
    // it must not be completed.
    QTest::keyClick(m_combo->lineEdit(), Qt::Key_Backspace);
    QCOMPARE(m_combo->currentText(), QStringLiteral("2."));
}

void ComboBoxTest::typedCaseSurvivesTheEndOfEditing_data() {
    QTest::addColumn<bool>("byReturn");
    QTest::newRow("Return") << true;
    QTest::newRow("focus moving on") << false;
}

void ComboBoxTest::typedCaseSurvivesTheEndOfEditing() {
    QFETCH(bool, byReturn);
    QTest::keyClicks(m_combo->lineEdit(), QStringLiteral("1.4 m"));
    // Both keys end the editing, the first in place and the second by leaving the field. An
    // editable QComboBox by default adds the entered text as an item on Return, which the count
    // below rules out.
    if (byReturn)
        QTest::keyClick(m_combo->lineEdit(), Qt::Key_Return);
    else
        QTest::keyClick(m_combo->lineEdit(), Qt::Key_Tab);
    QCOMPARE(m_combo->currentText(), QStringLiteral("1.4 mB - Floppy Disk"));
    // Nothing typed becomes an item.
    QCOMPARE(m_combo->count(), 4);
    // The item keeps its own capital M; only the field shows the small one.
    QCOMPARE(m_combo->itemText(0), QStringLiteral("1.4 MB - Floppy Disk"));
}

void ComboBoxTest::typingInTheMiddleKeepsWhatFollows() {
    m_combo->lineEdit()->setText(QStringLiteral("1 MB"));
    // The cursor stands between the 1 and the blank, so the 0 makes "10 MB". That begins the last
    // preset, but with text behind the cursor nothing is added.
    m_combo->lineEdit()->setCursorPosition(1);
    QTest::keyClicks(m_combo->lineEdit(), QStringLiteral("0"));
    QCOMPARE(m_combo->currentText(), QStringLiteral("10 MB"));
}

QTEST_MAIN(ComboBoxTest)
#include "ComboBoxTest.moc"
