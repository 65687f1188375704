// "...": the filter for the selected operation, the chosen file into Edit1,
// cancel changing nothing, and what the dialog remembers for the run.
#include "FileDialog.h"
#include "MessageBox.h"
#include "NextModal.h"
#include "RadioGroup.h"
#include "Unit1.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using partwright::ui::FileDialog;

// Clicks the browse button of a real TForm1 and checks what the dialog was started with and what
// reached Edit1. SetNextAnswer and SetNextCancel stand in for the user and must come before the
// click; LastStart is read after it. The last test drives an actual QFileDialog instead.
class BrowseTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void filterFollowsTheOperation_data();
    void filterFollowsTheOperation();
    void filterConversion_data();
    void filterConversion();
    void chosenFileGoesIntoEdit1();
    void cancelKeepsEdit1();
    void remembersTheLastFileAndFilterEntry();
    void realDialogTakesANameThatNeedNotExist();

private:
    // The click returns only after the dialog has been answered, so its result can be checked on
    // the next line.
    void Browse() { QTest::mouseClick(m_window->SpeedButton1, Qt::LeftButton); }

    std::unique_ptr<TForm1> m_window;
};

void BrowseTest::initTestCase() {
    partwright::ui::MessageBox::SetAutoAnswer(true);
    m_window = std::make_unique<TForm1>();
    // The global only points at the window; m_window keeps the ownership.
    Form1 = m_window.get();
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

// The tests share one window, so each starts from the first operation and an empty Edit1.
void BrowseTest::init() {
    m_window->RadioGroup1->SetItemIndex(0);
    m_window->Edit1->clear();
}

void BrowseTest::cleanupTestCase() {
    m_window.reset();
}

void BrowseTest::filterFollowsTheOperation_data() {
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("filter");
    // "*.*" means every file, also the names without a dot.
    QTest::newRow("Split Files") << 0 << "All Files (*);;Programs (*.exe);;Zip Files (*.zip)";
    QTest::newRow("Join Files") << 1 << "File Split Main (*.fsm)";
}

void BrowseTest::filterFollowsTheOperation() {
    QFETCH(int, operation);
    QFETCH(QString, filter);
    m_window->RadioGroup1->SetItemIndex(operation);
    FileDialog::SetNextCancel();
    Browse();
    QCOMPARE(m_window->OpenDialog1->QtFilter(), filter);
    // The filter is checked twice: as the form's dialog converts it, and as the dialog was really
    // started with it. Joining the entries with ";;" brings the list into the same form.
    QCOMPARE(FileDialog::LastStart().nameFilters.join(QStringLiteral(";;")), filter);
}

// The stored form alternates descriptions and patterns, parted by "|", with ";" between patterns.
// Qt wants one entry for each pair, with the patterns in brackets and blanks between them:
// "Text|*.txt" becomes "Text (*.txt)". Patterns the description already shows must not appear
// twice.
void BrowseTest::filterConversion_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("patterns shown in the description")
        << "Zip Files (*.zip)|*.zip" << QStringList{QStringLiteral("Zip Files (*.zip)")};
    QTest::newRow("patterns not shown")
        << "Text|*.txt" << QStringList{QStringLiteral("Text (*.txt)")};
    QTest::newRow("several patterns") << "Pictures (*.png;*.jpg)|*.png;*.jpg"
                                      << QStringList{QStringLiteral("Pictures (*.png *.jpg)")};
    QTest::newRow("every file") << "All Files (*.*)|*.*"
                                << QStringList{QStringLiteral("All Files (*)")};
    // This splits into three parts: the first two make a pair, and B has no patterns to go with
    // it.
    QTest::newRow("a description without a pattern is dropped")
        << "A (*.a)|*.a|B" << QStringList{QStringLiteral("A (*.a)")};
}

void BrowseTest::filterConversion() {
    QFETCH(QString, filter);
    QFETCH(QStringList, entries);
    QCOMPARE(FileDialog::ToNameFilters(filter), entries);
}

void BrowseTest::chosenFileGoesIntoEdit1() {
    m_window->Edit1->setText(QStringLiteral("old name"));
    FileDialog::SetNextAnswer(QStringLiteral("/data/archive.zip"));
    Browse();
    QCOMPARE(m_window->Edit1->text(), QStringLiteral("/data/archive.zip"));
}

void BrowseTest::cancelKeepsEdit1() {
    // The blanks at both ends would reveal a cancel that writes back even a trimmed copy of the
    // text.
    m_window->Edit1->setText(QStringLiteral("  typed by hand "));
    FileDialog::SetNextCancel();
    Browse();
    QCOMPARE(m_window->Edit1->text(), QStringLiteral("  typed by hand "));
}

void BrowseTest::remembersTheLastFileAndFilterEntry() {
    // The shared window has already been given a file by an earlier test; a window of its own
    // starts with nothing remembered.
    TForm1 window;
    FileDialog::SetNextCancel();
    QTest::mouseClick(window.SpeedButton1, Qt::LeftButton);
    QVERIFY(FileDialog::LastStart().fileName.isEmpty());
    QCOMPARE(FileDialog::LastStart().filterIndex, 0);

    // Filter entries count from 0, so 1 is "Programs (*.exe)" in the list for splitting.
    FileDialog::SetNextAnswer(QStringLiteral("/data/setup.exe"), 1);
    QTest::mouseClick(window.SpeedButton1, Qt::LeftButton);
    // The dialog starts from its own last choice, whatever Edit1 holds.
    window.Edit1->setText(QStringLiteral("/elsewhere/other.bin"));
    FileDialog::SetNextCancel();
    QTest::mouseClick(window.SpeedButton1, Qt::LeftButton);
    QCOMPARE(FileDialog::LastStart().fileName, QStringLiteral("/data/setup.exe"));
    QCOMPARE(FileDialog::LastStart().filterIndex, 1);
    // A cancel changes nothing it remembers.
    FileDialog::SetNextCancel();
    QTest::mouseClick(window.SpeedButton1, Qt::LeftButton);
    QCOMPARE(FileDialog::LastStart().filterIndex, 1);
    QCOMPARE(window.Edit1->text(), QStringLiteral("/elsewhere/other.bin"));

    // The join's filter has one entry only: the dialog starts at it.
    window.RadioGroup1->SetItemIndex(1);
    FileDialog::SetNextCancel();
    QTest::mouseClick(window.SpeedButton1, Qt::LeftButton);
    QCOMPARE(FileDialog::LastStart().filterIndex, 0);
    // Changing the operation resets the filter entry but not the remembered file.
    QCOMPARE(FileDialog::LastStart().fileName, QStringLiteral("/data/setup.exe"));
}

void BrowseTest::realDialogTakesANameThatNeedNotExist() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString wanted = dir.filePath(QStringLiteral("not yet there.bin"));
    // The starting values differ from the expected ones, so a field that the callback never filled
    // fails its check.
    struct Seen {
        bool dialog = false;
        QFileDialog::FileMode mode = QFileDialog::ExistingFiles;
        QFileDialog::AcceptMode accept = QFileDialog::AcceptSave;
        QStringList filters;
        bool sizeGrip = false;
        QString title;
    } seen;
    // The answer must be in place before the click, which does not return while the dialog is
    // open. The callback only collects values: a failing QCOMPARE returns from the function it
    // stands in, which here would be the lambda and not the test.
    const OnNextModal<QFileDialog> answer([&](QFileDialog& dialog) {
        seen.dialog = true;
        seen.mode = dialog.fileMode();
        seen.accept = dialog.acceptMode();
        seen.filters = dialog.nameFilters();
        seen.sizeGrip = dialog.isSizeGripEnabled();
        seen.title = dialog.windowTitle();
        dialog.selectFile(wanted);
        // QFileDialog declares accept() protected, so the call goes through QDialog, where it is
        // public. It is virtual, so the version of QFileDialog still runs.
        static_cast<QDialog&>(dialog).accept();
    });
    Browse();
    QVERIFY(seen.dialog);
    // AnyFile lets the dialog accept a name with no file behind it; ExistingFile would refuse "not
    // yet there.bin" and stay open.
    QCOMPARE(seen.mode, QFileDialog::AnyFile);
    QCOMPARE(seen.accept, QFileDialog::AcceptOpen);
    QCOMPARE(seen.filters,
             (QStringList{QStringLiteral("All Files (*)"), QStringLiteral("Programs (*.exe)"),
                          QStringLiteral("Zip Files (*.zip)")}));
    QVERIFY(seen.sizeGrip);
    QCOMPARE(seen.title, QStringLiteral("Open"));
    QCOMPARE(m_window->Edit1->text(), wanted);
}

QTEST_MAIN(BrowseTest)
#include "BrowseTest.moc"
