// "Go !": the segment size from the size controls on every press, the name
// check, the split or the join on real files with the boxes answered, the
// tidying after a success and none after a failure.
#include "BlockProgressBar.h"
#include "FileDialog.h"
#include "MessageBox.h"
#include "PresetComboBox.h"
#include "PushButton.h"
#include "RadioGroup.h"
#include "SpinEdit.h"
#include "Unit1.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <optional>

using partwright::MessageKind;
using partwright::ui::FileDialog;
using partwright::ui::MessageBox;

namespace {

// The generator is seeded with the size, so equal sizes give equal bytes: a failing run can be
// repeated, and the two SomeBytes(100) files in one test have the same content.
QByteArray SomeBytes(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(size);
    for (char& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

// WriteOnly truncates a file that is already there, so a test can overwrite a segment or a source
// and be sure that nothing of the longer old content is left behind the new bytes.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, just like an empty one. Comparing the result with
// non-empty bytes therefore also proves that the file exists.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the window showed while a box was up.
struct Moment {
    // The box's own text, kept beside the state of the window at that moment.
    QString text;
    QString edit1;
    int position;
};

} // namespace

// One window serves every test, while init() gives each test a new folder and puts the controls
// back. Boxes are answered without a user and recorded twice: MessageBox keeps what was shown, and
// m_moments keeps what the window looked like at that time.
class GoButtonTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void segmentSizeFromTheControls_data();
    void segmentSizeFromTheControls();
    void uncheckingGoesBackToThePreset();
    void blankNameIsRefused_data();
    void blankNameIsRefused();
    void splitAndJoinFromGo();
    void blanksAtTheEndsReachTheOperation();
    void joinIgnoresTheSize();
    void failureWithItsOwnBoxLeavesTheName_data();
    void failureWithItsOwnBoxLeavesTheName();
    void raisedFailureGoesToTheReport_data();
    void raisedFailureGoesToTheReport();
    void checksumListFromGo();
    void setNoSplitCanWriteFromGo();
    void codePageFromTheEnvironment();

private:
    // A real click on the button, so the test goes through the window's own handler. The tests
    // look at files and boxes right after it, which works because the boxes are answered
    // automatically and do not hold the click up.
    void PressGo() { QTest::mouseClick(m_window->Button1, Qt::LeftButton); }
    void UseCustomSize(const QString& text);
    QString Path(const QString& name) const { return m_dir->filePath(name); }
    // True when exactly one box was shown since the last ClearShownBoxes() and its caption, icon
    // and text all match. A test that presses twice has to clear the list in between.
    bool ShownOnly(MessageKind kind, const QString& text) const;

    // Owns the window for the whole run; the global Form1 only points to it.
    std::unique_ptr<TForm1> m_window;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Filled by the observer set in initTestCase(), one entry for each box, in the order shown.
    QList<Moment> m_moments;
    QString m_startFolder;
};

void GoButtonTest::initTestCase() {
    // The report of a raised failure is expected to carry this title as its caption, see
    // raisedFailureGoesToTheReport().
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvel - File Splitter"));
    MessageBox::SetAutoAnswer(true);
    // The lambda dereferences m_window, which is still null here. No box may be shown before the
    // window has been assigned below.
    MessageBox::SetObserver([this](const MessageBox::Shown& box) {
        m_moments << Moment{box.text, m_window->Edit1->text(), m_window->ProgressBar1->Position()};
    });
    // Remembered because some tests move the current folder into their temporary one.
    m_startFolder = QDir::currentPath();
    m_window = std::make_unique<TForm1>();
    Form1 = m_window.get();
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

// Runs before each test. Since the window outlives the tests, any control a test changes must be
// reset here, or the result would depend on the order of the tests.
void GoButtonTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    TForm1& w = *m_window;
    w.RadioGroup1->SetItemIndex(0);
    w.Edit1->clear();
    w.CheckBox1->setChecked(false);
    // setChecked() does not emit clicked(), so the handler is called by hand to bring the rest of
    // the window in line with the unchecked box.
    w.CheckBox1Click();
    w.ComboBox1->setEditText(QStringLiteral("1.4 MB - Floppy Disk"));
    w.SpinEdit1->SetValue(1);
    w.ProgressBar1->SetPosition(0);
    w.FormCreate();
    // Both records are emptied last, so that a box shown during the resetting would not be counted
    // as the test's own.
    MessageBox::ClearShownBoxes();
    m_moments.clear();
}

// Qt Test calls this after a failed test as well. The current folder is moved back first: a
// process standing in the temporary folder can keep it from being removed on Windows, and
// elsewhere would be left in a folder that no longer exists.
void GoButtonTest::cleanup() {
    QDir::setCurrent(m_startFolder);
    m_dir.reset();
}

void GoButtonTest::cleanupTestCase() {
    // The observer reads the window's controls, so it has to go before the window does.
    MessageBox::SetObserver(nullptr);
    m_window.reset();
}

// Clicks the check box, which toggles it: it must be unchecked on entry, as init() leaves it. A
// second call in the same test would uncheck it and fail on the next line. To change the number
// later, set the field directly, as joinIgnoresTheSize() does.
void GoButtonTest::UseCustomSize(const QString& text) {
    QTest::mouseClick(m_window->CheckBox1, Qt::LeftButton);
    QVERIFY(m_window->SpinEdit1->isEnabled());
    // As pasted: the text goes in unfiltered.
    m_window->SpinEdit1->Field()->setText(text);
}

bool GoButtonTest::ShownOnly(MessageKind kind, const QString& text) const {
    const auto& boxes = MessageBox::ShownBoxes();
    // A wrong count prints every box shown, so that the log tells which one was missing or too
    // many.
    if (boxes.size() != 1) {
        qWarning() << "boxes shown:" << boxes.size();
        for (const auto& box : boxes)
            qWarning() << box.caption << box.text;
        return false;
    }
    return boxes[0].caption == MessageBox::Caption(kind) &&
           boxes[0].icon == MessageBox::Icon(kind) && boxes[0].text == text;
}

void GoButtonTest::segmentSizeFromTheControls_data() {
    QTest::addColumn<int>("operation");
    QTest::addColumn<bool>("custom");
    QTest::addColumn<QString>("text");
    // "before" is put into SegmentSize ahead of the press. 777 belongs to no preset, so a size
    // that was kept can be told from one that was set.
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("size");
    // The presets do not share one formula: 5 MB gives 5 * 1024 = 5120, but 1.4 MB gives 1400 and
    // not 1433.
    QTest::newRow("1.4 MB") << 0 << false << "1.4 MB - Floppy Disk" << 777 << 1400;
    QTest::newRow("2.8 MB") << 0 << false << "2.8 MB - Common Email Size" << 777 << 2800;
    QTest::newRow("5 MB") << 0 << false << "5 MB - Good Email Size" << 777 << 5120;
    QTest::newRow("10 MB") << 0 << false << "10 MB - Good For Large Files" << 777 << 10240;
    // The preset text is matched exactly. This row and the next ones differ by case or by one
    // blank, and the former size stays, without any message about it.
    QTest::newRow("a preset in other case keeps the size")
        << 0 << false << "1.4 mB - Floppy Disk" << 777 << 777;
    QTest::newRow("a preset with a trailing blank keeps the size")
        << 0 << false << "5 MB - Good Email Size " << 777 << 777;
    QTest::newRow("a preset with a leading blank keeps the size")
        << 0 << false << " 10 MB - Good For Large Files" << 777 << 777;
    QTest::newRow("a near miss after start-up keeps 1400")
        << 0 << false << "2.8 MB - Common Email size" << 1400 << 1400;
    QTest::newRow("an empty preset text keeps the size") << 0 << false << "" << 777 << 777;
    QTest::newRow("a preset with Join Files")
        << 1 << false << "2.8 MB - Common Email Size" << 777 << 2800;
    QTest::newRow("a custom number") << 0 << true << "2500" << 777 << 2500;
    QTest::newRow("a custom 0 is passed on") << 0 << true << "0" << 777 << 0;
    // Unlike an unknown preset, an unreadable custom number does not keep the former size: 777
    // becomes 1.
    QTest::newRow("custom pasted letters read as 1") << 0 << true << "abc" << 777 << 1;
    // The field accepts a dollar sign as the mark of a hexadecimal number: $400 is 4 * 256 = 1024.
    QTest::newRow("custom hexadecimal") << 0 << true << "$400" << 777 << 1024;
    // Sizes count units of 1024 bytes. 2097151 * 1024 = 2147482624 still fits a signed 32-bit
    // number, while 2097152 * 1024 is 2147483648, one more than the largest.
    QTest::newRow("the largest size the split can take")
        << 0 << true << "2097151" << 777 << 2097151;
    QTest::newRow("one above it is passed on") << 0 << true << "2097152" << 777 << 2097152;
    QTest::newRow("above the spin box's top is not checked here")
        << 0 << true << "1500000000" << 777 << 1500000000;
    QTest::newRow("a custom size with Join Files") << 1 << true << "64" << 777 << 64;
}

// The size is settled first, also when no file is named.
void GoButtonTest::segmentSizeFromTheControls() {
    QFETCH(int, operation);
    QFETCH(bool, custom);
    QFETCH(QString, text);
    QFETCH(int, before);
    QFETCH(int, size);
    TForm1& w = *m_window;
    w.RadioGroup1->SetItemIndex(operation);
    w.SegmentSize = before;
    if (custom) {
        // The control that should not be read gets a valid value of its own. Were the preset used
        // by mistake, the size would be 10240; in the other branch a wrongly read spin box would
        // give 3333.
        w.ComboBox1->setEditText(QStringLiteral("10 MB - Good For Large Files"));
        UseCustomSize(text);
    } else {
        w.SpinEdit1->SetValue(3333);
        w.ComboBox1->setEditText(text);
    }
    PressGo();
    QCOMPARE(w.SegmentSize, size);
    // Edit1 is empty since init(), so each row ends in this refusal and no file is touched, yet
    // the size has already been set.
    QVERIFY(ShownOnly(MessageKind::Error, QStringLiteral("No File Selected!")));
}

void GoButtonTest::uncheckingGoesBackToThePreset() {
    TForm1& w = *m_window;
    w.ComboBox1->setEditText(QStringLiteral("5 MB - Good Email Size"));
    UseCustomSize(QStringLiteral("99"));
    PressGo();
    QCOMPARE(w.SegmentSize, 99);
    // The second click unchecks the box again, so the next press has to read the preset: 5 * 1024
    // = 5120.
    QTest::mouseClick(w.CheckBox1, Qt::LeftButton);
    PressGo();
    QCOMPARE(w.SegmentSize, 5120);
    // Unchecking does not wipe the number typed before.
    QCOMPARE(w.SpinEdit1->Text(), QStringLiteral("99"));
}

void GoButtonTest::blankNameIsRefused_data() {
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << 0 << "";
    QTest::newRow("blanks") << 0 << "    ";
    QTest::newRow("tabs and blanks") << 0 << " \t \t";
    // Characters 0x01 and 0x1F count as blank too, not only spaces and tabs.
    QTest::newRow("control characters") << 0 << QString::fromLatin1("\x01 \x1f");
    QTest::newRow("blanks with Join Files") << 1 << "  ";
}

void GoButtonTest::blankNameIsRefused() {
    QFETCH(int, operation);
    QFETCH(QString, name);
    TForm1& w = *m_window;
    w.RadioGroup1->SetItemIndex(operation);
    w.Edit1->setText(name);
    // A position that is neither empty nor full shows whether the refused press touched the bar.
    w.ProgressBar1->SetPosition(30);
    // Anything written under a relative name would land in this folder, where the last check
    // expects nothing.
    QDir::setCurrent(m_dir->path());
    PressGo();
    QVERIFY(ShownOnly(MessageKind::Error, QStringLiteral("No File Selected!")));
    QCOMPARE(w.Edit1->text(), name);
    QCOMPARE(w.ProgressBar1->Position(), 30);
    QVERIFY(QDir(m_dir->path()).isEmpty());
}

void GoButtonTest::splitAndJoinFromGo() {
    TForm1& w = *m_window;
    const QString source = Path(QStringLiteral("report.doc"));
    const QByteArray bytes = SomeBytes(3000);
    QVERIFY(WriteFile(source, bytes));

    // The answer is set before the click because the file dialog opens within it. The chosen path
    // must then arrive in Edit1 unchanged.
    FileDialog::SetNextAnswer(source);
    QTest::mouseClick(w.SpeedButton1, Qt::LeftButton);
    QCOMPARE(w.Edit1->text(), source);
    UseCustomSize(QStringLiteral("1"));
    PressGo();

    QVERIFY(ShownOnly(MessageKind::Information, QStringLiteral("Done!!")));
    // While "Done!!" is up, the name and the full bar are still shown; the
    // tidying comes after it.
    QCOMPARE(m_moments.size(), 1);
    QCOMPARE(m_moments[0].edit1, source);
    QCOMPARE(m_moments[0].position, 100);
    QVERIFY(w.Edit1->text().isEmpty());
    QCOMPARE(w.ProgressBar1->Position(), 0);
    // 3000 bytes at a size of 1 make segments of 1024, 1024 and 952 bytes, so the last one is
    // short and there is no fourth.
    QCOMPARE(ReadFile(source + QStringLiteral(".1.fss")), bytes.left(1024));
    QCOMPARE(ReadFile(source + QStringLiteral(".2.fss")), bytes.mid(1024, 1024));
    QCOMPARE(ReadFile(source + QStringLiteral(".3.fss")), bytes.mid(2048));
    QVERIFY(!QFile::exists(source + QStringLiteral(".4.fss")));
    QVERIFY(QFile::exists(source + QStringLiteral(".fsm")));

    // Ready again: a second press finds no name.
    MessageBox::ClearShownBoxes();
    PressGo();
    QVERIFY(ShownOnly(MessageKind::Error, QStringLiteral("No File Selected!")));

    // With the source gone, the bytes compared at the end can only come from the join.
    QVERIFY(QFile::remove(source));
    w.RadioGroup1->SetItemIndex(1);
    w.Edit1->setText(source + QStringLiteral(".fsm"));
    MessageBox::ClearShownBoxes();
    // Emptied along with the boxes, so that entry 0 below is the join's box and not the one from
    // the split.
    m_moments.clear();
    PressGo();
    QVERIFY(ShownOnly(MessageKind::Information, QStringLiteral("Complete!")));
    QCOMPARE(m_moments.at(0).edit1, source + QStringLiteral(".fsm"));
    QCOMPARE(m_moments.at(0).position, 100);
    QVERIFY(w.Edit1->text().isEmpty());
    QCOMPARE(w.ProgressBar1->Position(), 0);
    QCOMPARE(ReadFile(source), bytes);
}

// The name goes to the operation as typed: only the check trims it.
void GoButtonTest::blanksAtTheEndsReachTheOperation() {
    TForm1& w = *m_window;
    // The names below are relative, so that a blank can be their very first character. A full path
    // would hide it in the middle.
    QDir::setCurrent(m_dir->path());
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral(" sub")));
    QVERIFY(WriteFile(Path(QStringLiteral(" sub/data.bin")), SomeBytes(100)));
    // A decoy: were the name trimmed before the split, "  data.bin  " would find this file and
    // succeed.
    QVERIFY(WriteFile(Path(QStringLiteral("data.bin")), SomeBytes(100)));

    w.Edit1->setText(QStringLiteral(" sub/data.bin"));
    PressGo();
    QVERIFY(ShownOnly(MessageKind::Information, QStringLiteral("Done!!")));
    QVERIFY(QFile::exists(Path(QStringLiteral(" sub/data.bin.1.fss"))));
    QVERIFY(QFile::exists(Path(QStringLiteral(" sub/data.bin.fsm"))));

    // Only the name without its blanks exists.
    MessageBox::ClearShownBoxes();
    w.Edit1->setText(QStringLiteral("  data.bin  "));
    PressGo();
    QVERIFY(
        ShownOnly(MessageKind::Error, QStringLiteral("Can't read file specified.  Try again.")));
    // No segment appeared beside the decoy, so the trimmed name was not used behind the error box
    // either.
    QVERIFY(!QFile::exists(Path(QStringLiteral("data.bin.1.fss"))));
    QCOMPARE(w.Edit1->text(), QStringLiteral("  data.bin  "));

    // A main file renamed to end in a blank is joined under that name.
    QVERIFY(QFile::rename(Path(QStringLiteral(" sub/data.bin.fsm")),
                          Path(QStringLiteral(" sub/data.bin.fsm "))));
    // Removed so that its presence after the join proves that the join wrote it.
    QVERIFY(QFile::remove(Path(QStringLiteral(" sub/data.bin"))));
    MessageBox::ClearShownBoxes();
    w.RadioGroup1->SetItemIndex(1);
    w.Edit1->setText(QStringLiteral(" sub/data.bin.fsm "));
    PressGo();
    QVERIFY(ShownOnly(MessageKind::Information, QStringLiteral("Complete!")));
    QVERIFY(QFile::exists(Path(QStringLiteral(" sub/data.bin"))));
}

void GoButtonTest::joinIgnoresTheSize() {
    TForm1& w = *m_window;
    const QString source = Path(QStringLiteral("photo.raw"));
    const QByteArray bytes = SomeBytes(5000);
    QVERIFY(WriteFile(source, bytes));
    // 5000 bytes at a size of 2 make segments of 2048, 2048 and 904 bytes.
    UseCustomSize(QStringLiteral("2"));
    w.Edit1->setText(source);
    PressGo();
    QVERIFY(ShownOnly(MessageKind::Information, QStringLiteral("Done!!")));

    // A size no split would take: the join does not look at it.
    QVERIFY(QFile::remove(source));
    // Written straight into the field, since the check box is still checked and UseCustomSize()
    // would uncheck it.
    w.SpinEdit1->Field()->setText(QStringLiteral("0"));
    w.RadioGroup1->SetItemIndex(1);
    w.Edit1->setText(source + QStringLiteral(".fsm"));
    MessageBox::ClearShownBoxes();
    PressGo();
    // The 0 was taken over from the control before the join ran, so the join really ran with that
    // size set.
    QCOMPARE(w.SegmentSize, 0);
    QVERIFY(ShownOnly(MessageKind::Information, QStringLiteral("Complete!")));
    QCOMPARE(ReadFile(source), bytes);
}

void GoButtonTest::failureWithItsOwnBoxLeavesTheName_data() {
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("file");
    // Empty content means that the file is not created at all, which is how the first row gets its
    // missing file.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("position");
    // The split refuses before touching the bar; the join has set it to 0.
    QTest::newRow("split of a missing file")
        << 0 << "missing.bin" << QByteArray() << "Can't read file specified.  Try again." << 30;
    // The content stops after two lines, so everything a join needs after them is missing.
    QTest::newRow("join of a corrupted main file")
        << 1 << "broken.fsm" << QByteArray("File Joiner\r\nVersion 1.00\r\n")
        << "File is corrupted." << 0;
}

void GoButtonTest::failureWithItsOwnBoxLeavesTheName() {
    QFETCH(int, operation);
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QFETCH(int, position);
    TForm1& w = *m_window;
    if (!content.isEmpty())
        QVERIFY(WriteFile(Path(file), content));
    w.RadioGroup1->SetItemIndex(operation);
    w.Edit1->setText(Path(file));
    // Set just before the press, so that the expected 30 means untouched and 0 means reset.
    w.ProgressBar1->SetPosition(30);
    PressGo();
    QVERIFY(ShownOnly(MessageKind::Error, message));
    QCOMPARE(w.Edit1->text(), Path(file));
    QCOMPARE(w.ProgressBar1->Position(), position);
}

void GoButtonTest::raisedFailureGoesToTheReport_data() {
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("blocked");
    // The words before the path in the report. The test adds the path itself, as the folder is
    // known only at run time.
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("position");
    // A folder at a segment's name stops the split before segment 1, and
    // the join looks for every segment before it copies one: neither moves
    // the bar from where it stood.
    QTest::newRow("split: a folder where segment 2 goes") << 0 << "set.bin.2.fss"
                                                          << "Cannot create file \"" << 30;
    QTest::newRow("join: segment 2 missing") << 1 << "set.bin.2.fss"
                                             << "Cannot open file \"" << 0;
}

void GoButtonTest::raisedFailureGoesToTheReport() {
    QFETCH(int, operation);
    QFETCH(QString, blocked);
    QFETCH(QString, start);
    QFETCH(int, position);
    TForm1& w = *m_window;
    UseCustomSize(QStringLiteral("1"));
    const QString source = Path(QStringLiteral("set.bin"));
    // 2000 bytes at a size of 1 make two segments, 1024 and 976 bytes, so set.bin.2.fss is the
    // last one.
    QVERIFY(WriteFile(source, SomeBytes(2000)));
    if (operation == 0) {
        // A folder of that name makes it impossible to create a file there, whatever the rights of
        // the user running the test.
        QVERIFY(QDir(m_dir->path()).mkdir(blocked));
        w.Edit1->setText(source);
    } else {
        w.Edit1->setText(source);
        // The join row needs a real set, so a split runs first. Its box is checked and cleared,
        // and only then is one segment taken away.
        PressGo();
        QVERIFY(ShownOnly(MessageKind::Information, QStringLiteral("Done!!")));
        MessageBox::ClearShownBoxes();
        QVERIFY(QFile::remove(Path(blocked)));
        w.RadioGroup1->SetItemIndex(1);
        w.Edit1->setText(source + QStringLiteral(".fsm"));
    }
    // This has to follow the preparing split, whose tidying puts the bar back to 0.
    w.ProgressBar1->SetPosition(30);
    PressGo();

    const auto& boxes = MessageBox::ShownBoxes();
    QCOMPARE(boxes.size(), std::size_t{1});
    // ShownOnly() does not fit here: the caption is the application's title and not "Error", and
    // the end of the text comes from the system.
    QCOMPARE(boxes[0].caption, QStringLiteral("Quorvel - File Splitter"));
    QCOMPARE(boxes[0].icon, QMessageBox::Critical);
    const QString prefix = start + Path(blocked) + QStringLiteral("\". ");
    QVERIFY2(boxes[0].text.startsWith(prefix), qPrintable(boxes[0].text));
    // More than one character must follow the prefix, so a reason has to be there and not just the
    // closing full stop.
    QVERIFY2(boxes[0].text.size() > prefix.size() + 1, qPrintable(boxes[0].text));
    QVERIFY2(boxes[0].text.endsWith(u'.'), qPrintable(boxes[0].text));
    // No tidying: the name stays for another try.
    QCOMPARE(w.Edit1->text(), operation == 0 ? source : source + QStringLiteral(".fsm"));
    QCOMPARE(w.ProgressBar1->Position(), position);
    // The window goes on working.
    MessageBox::ClearShownBoxes();
    w.Edit1->clear();
    PressGo();
    QVERIFY(ShownOnly(MessageKind::Error, QStringLiteral("No File Selected!")));
}

// A set with its checksum list, as partwright-cli split --checksums leaves
// it: the window's join verifies it and shows a damaged segment in its Error
// box, replacing nothing; the window's split removes the old list with the
// old main file.
void GoButtonTest::checksumListFromGo() {
    TForm1& w = *m_window;
    const QString source = Path(QStringLiteral("report.doc"));
    const QByteArray bytes = SomeBytes(3000);
    QVERIFY(WriteFile(source, bytes));
    w.Edit1->setText(source);
    UseCustomSize(QStringLiteral("1"));
    PressGo();
    QVERIFY(ShownOnly(MessageKind::Information, QStringLiteral("Done!!")));

    const QString list = source + QStringLiteral(".sha256sums");
    // One line for each file: the SHA-256 in hexadecimal, two blanks, the bare file name and a
    // line feed. The main file is listed as well as the segments.
    QByteArray lines;
    for (const QString& name :
         {QStringLiteral("report.doc.1.fss"), QStringLiteral("report.doc.2.fss"),
          QStringLiteral("report.doc.3.fss"), QStringLiteral("report.doc.fsm")})
        lines +=
            QCryptographicHash::hash(ReadFile(Path(name)), QCryptographicHash::Sha256).toHex() +
            "  " + name.toUtf8() + "\n";
    QVERIFY(WriteFile(list, lines));
    QByteArray segment = ReadFile(source + QStringLiteral(".2.fss"));
    // Flipping one bit leaves the length at 1024 bytes, so only the checksum can tell that the
    // segment is damaged.
    segment[100] = static_cast<char>(segment[100] ^ 0x10);
    QVERIFY(WriteFile(source + QStringLiteral(".2.fss"), segment));
    // Stands where the join would write its result. It must survive the failed join.
    QVERIFY(WriteFile(source, "the old file"));

    MessageBox::ClearShownBoxes();
    w.RadioGroup1->SetItemIndex(1);
    w.Edit1->setText(source + QStringLiteral(".fsm"));
    PressGo();
    QVERIFY(ShownOnly(MessageKind::Error, QStringLiteral("Segment \"") + source +
                                              QStringLiteral(".2.fss\" is damaged: its checksum "
                                                             "does not match the list.")));
    QCOMPARE(ReadFile(source), QByteArray("the old file"));
    // Three segments, the main file, the list and the old report.doc make six: the failed join
    // left no extra file behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 6);

    MessageBox::ClearShownBoxes();
    w.RadioGroup1->SetItemIndex(0);
    // The source is now the 12 bytes of "the old file", not the 3000 from before. The list
    // describes the former set and would no longer match, so it has to be gone after this split.
    w.Edit1->setText(source);
    PressGo();
    QVERIFY(ShownOnly(MessageKind::Information, QStringLiteral("Done!!")));
    QVERIFY(!QFile::exists(list));
}

// A set whose middle segment was cut short, as a copy to a stick that was
// pulled out leaves it: the window's join shows it in its Error box as it
// shows a damaged segment, and replaces nothing.
void GoButtonTest::setNoSplitCanWriteFromGo() {
    TForm1& w = *m_window;
    const QString source = Path(QStringLiteral("report.doc"));
    QVERIFY(WriteFile(source, SomeBytes(3000)));
    w.Edit1->setText(source);
    UseCustomSize(QStringLiteral("1"));
    PressGo();
    QVERIFY(ShownOnly(MessageKind::Information, QStringLiteral("Done!!")));
    // Segment 2 shrinks from 1024 to 1000 bytes. There is no checksum list here, so the length
    // compared with segment 1 has to give it away.
    QVERIFY(WriteFile(source + QStringLiteral(".2.fss"),
                      ReadFile(source + QStringLiteral(".2.fss")).left(1000)));
    QVERIFY(WriteFile(source, "the old file"));

    MessageBox::ClearShownBoxes();
    w.RadioGroup1->SetItemIndex(1);
    w.Edit1->setText(source + QStringLiteral(".fsm"));
    PressGo();
    QVERIFY(ShownOnly(MessageKind::Error,
                      QStringLiteral("Segment \"") + source +
                          QStringLiteral(".2.fss\" is damaged: it holds 1000 bytes where segment 1 "
                                         "holds 1024.")));
    QCOMPARE(ReadFile(source), QByteArray("the old file"));
    QCOMPARE(w.Edit1->text(), source + QStringLiteral(".fsm"));
}

// PARTWRIGHT_CODEPAGE, which the window reads and hands to the split and the
// join: the name line in that code page, read back in it by a join from a
// main file whose own name does not tell the set's.
void GoButtonTest::codePageFromTheEnvironment() {
    TForm1& w = *m_window;
    const QString name = QStringLiteral("\u010Dek.doc"); // E8 in CP1250, where CP1252 has "\u00E8"
    const QString source = Path(name);
    const QByteArray bytes = SomeBytes(3000);
    QVERIFY(WriteFile(source, bytes));
    const QByteArray before = qgetenv("PARTWRIGHT_CODEPAGE");
    // qgetenv() returns an empty array both for an unset variable and for an empty one. This flag
    // tells them apart, so that the variable can be put back or removed at the end.
    const bool wasSet = qEnvironmentVariableIsSet("PARTWRIGHT_CODEPAGE");
    qputenv("PARTWRIGHT_CODEPAGE", "CP1250");
    w.Edit1->setText(source);
    UseCustomSize(QStringLiteral("1"));
    PressGo();
    // Kept in a variable and checked after the environment is put back, because a failing QVERIFY
    // returns at once and the code page would stay set for later tests.
    const bool split = ShownOnly(MessageKind::Information, QStringLiteral("Done!!"));
    const QByteArray mainFile = ReadFile(source + QStringLiteral(".fsm"));
    // Under the name set.fsm the file no longer hints at the source's name, so the join has to
    // take it from the name line and decode it.
    QVERIFY(QFile::rename(source + QStringLiteral(".fsm"), Path(QStringLiteral("set.fsm"))));
    QVERIFY(QFile::remove(source));

    MessageBox::ClearShownBoxes();
    w.RadioGroup1->SetItemIndex(1);
    w.Edit1->setText(Path(QStringLiteral("set.fsm")));
    PressGo();
    const bool joined = ShownOnly(MessageKind::Information, QStringLiteral("Complete!"));
    if (wasSet)
        qputenv("PARTWRIGHT_CODEPAGE", before);
    else
        qunsetenv("PARTWRIGHT_CODEPAGE");
    QVERIFY(split);
    // From offset 54 on come the name line and the segment count, 3 for 3000 bytes at 1024. The
    // literal is in two pieces because a hexadecimal escape takes every hex digit after it, and
    // the "e" of "ek" is one.
    QCOMPARE(mainFile.mid(54), QByteArray("\xE8"
                                          "ek.doc\r\n3\r\n"));
    QVERIFY(joined);
    QCOMPARE(ReadFile(source), bytes);
}

QTEST_MAIN(GoButtonTest)
#include "GoButtonTest.moc"
