// SIGINT, SIGTERM and SIGHUP during the window's split or join: the operation
// removes what it was writing and keeps the finished segments, writes no main
// file and no recreated file, shows no box, and the window closes with the
// signal noted, by which the program then ends. A box up at that moment is
// closed. Outside an operation the signals keep the action they had.
#include "BlockProgressBar.h"
#include "MessageBox.h"
#include "NextModal.h"
#include "PushButton.h"
#include "RadioGroup.h"
#include "SpinEdit.h"
#include "StoppedWork.h"
#include "Unit1.h"

#include <partwright/Operations.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using partwright::ui::MessageBox;

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the signals do outside an operation here: they are noted, so that one
// that came too late shows as a failure rather than ending the test.
std::atomic<int> g_stray{0};
void NoteStray(int signal) {
    g_stray.store(signal);
}

class QuietFeedback : public partwright::Feedback {
public:
    int Position() const override { return m_position; }
    void SetPosition(int position) override { m_position = partwright::HeldPosition(position); }
    void RepaintNow() override {}
    void ShowMessage(partwright::MessageKind, const std::string&) override {}

private:
    int m_position = 0;
};

// Sends signal to this process once ready() holds, from a thread of its own,
// while the window's thread is busy with the operation.
class SignalWhen {
public:
    SignalWhen(std::function<bool()> ready, int signal)
        : m_thread([ready = std::move(ready), signal](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  if (ready()) {
                      ::kill(::getpid(), signal);
                      return;
                  }
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              }
          }) {}

private:
    std::jthread m_thread;
};

enum class Operation { Split, Join };

} // namespace

Q_DECLARE_METATYPE(Operation)

class StopSignalTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void operationStoppedBySignal_data();
    void operationStoppedBySignal();
    void signalClosesTheLastBox();
    void signalsKeepTheirActionOutsideAnOperation();

private:
    void Start(Operation operation, const QString& fileName);

    QByteArray m_source;
    std::unique_ptr<QTemporaryDir> m_set;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TForm1> m_window;
    struct sigaction m_before[std::size(kSignals)];
};

void StopSignalTest::initTestCase() {
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvel - File Splitter"));
    struct sigaction note {};
    note.sa_handler = NoteStray;
    sigemptyset(&note.sa_mask);
    for (std::size_t each = 0; each < std::size(kSignals); ++each)
        QVERIFY(::sigaction(kSignals[each], &note, &m_before[each]) == 0);

    m_source = stopped::SomeBytes(stopped::kSourceBytes, 18);
    // One set for every join: a stopped join leaves it as it was.
    m_set = std::make_unique<QTemporaryDir>();
    QVERIFY(m_set->isValid());
    const QString source = m_set->filePath(QStringLiteral("x.bin"));
    QVERIFY(stopped::WriteFile(source, m_source));
    QuietFeedback feedback;
    QVERIFY(partwright::SplitFile(QFile::encodeName(source).toStdString(), stopped::kSegmentKb,
                                  feedback));
    QVERIFY(QFile::remove(source));
}

void StopSignalTest::init() {
    MessageBox::SetAutoAnswer(true);
    MessageBox::ClearShownBoxes();
    g_stray.store(0);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_window = std::make_unique<TForm1>();
    Form1 = m_window.get();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void StopSignalTest::cleanup() {
    m_window.reset();
    m_dir.reset();
}

void StopSignalTest::cleanupTestCase() {
    for (std::size_t each = 0; each < std::size(kSignals); ++each)
        ::sigaction(kSignals[each], &m_before[each], nullptr);
}

void StopSignalTest::Start(Operation operation, const QString& fileName) {
    TForm1& w = *m_window;
    w.RadioGroup1->SetItemIndex(operation == Operation::Split ? 0 : 1);
    QTest::mouseClick(w.CheckBox1, Qt::LeftButton);
    w.SpinEdit1->SetValue(stopped::kSegmentKb);
    w.Edit1->setText(fileName);
    QTest::mouseClick(w.Button1, Qt::LeftButton);
}

void StopSignalTest::operationStoppedBySignal_data() {
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("signal");
    for (const int signal : kSignals) {
        const QByteArray name = ::sigabbrev_np(signal);
        QTest::newRow(("split, SIG" + name).constData()) << Operation::Split << signal;
        QTest::newRow(("join, SIG" + name).constData()) << Operation::Join << signal;
    }
}

void StopSignalTest::operationStoppedBySignal() {
    QFETCH(Operation, operation);
    QFETCH(int, signal);
    QString left;
    if (operation == Operation::Split) {
        // Sent once the first segment is there, while the others are written.
        const QString source = m_dir->filePath(QStringLiteral("x.bin"));
        QVERIFY(stopped::WriteFile(source, m_source));
        {
            const QString first = m_dir->filePath(QStringLiteral("x.bin.1.fss"));
            const SignalWhen send([first] { return QFile::exists(first); }, signal);
            Start(operation, source);
        }
        left = stopped::OnlyFinishedSegments(m_dir->path(), QStringLiteral("x.bin"), m_source);
    } else {
        // Sent once the join has the file that it recreates open.
        const auto before = stopped::Contents(m_set->path());
        {
            const SignalWhen send(
                [this, known = before.keys()] {
                    return stopped::WritesNewFileIn(::getpid(), m_set->path(), known);
                },
                signal);
            Start(operation, m_set->filePath(QStringLiteral("x.bin.fsm")));
        }
        left = stopped::Holds(m_set->path(), before);
    }
    QVERIFY2(g_stray.load() == 0, "the signal was taken as one outside an operation");
    QCOMPARE(m_window->EndingSignal(), signal);
    QVERIFY(!m_window->isVisible());
    QVERIFY(MessageBox::ShownBoxes().empty());
    QVERIFY2(left.isEmpty(), qPrintable(left));

    // A press of "Go !" that waited while the copy ran starts nothing.
    const QString folder = operation == Operation::Split ? m_dir->path() : m_set->path();
    const auto stoppedWith = stopped::Contents(folder);
    QTest::mouseClick(m_window->Button1, Qt::LeftButton);
    QVERIFY(MessageBox::ShownBoxes().empty());
    left = stopped::Holds(folder, stoppedWith);
    QVERIFY2(left.isEmpty(), qPrintable(left));
}

// The split has shown "Done!!" when SIGTERM comes: the box closes by itself,
// and the window with it.
void StopSignalTest::signalClosesTheLastBox() {
    MessageBox::SetAutoAnswer(false);
    const QString source = m_dir->filePath(QStringLiteral("small.bin"));
    QVERIFY(stopped::WriteFile(source, stopped::SomeBytes(3000, 5)));
    QString text;
    bool closed = false;
    const OnNextModal<QMessageBox> answer([&](QMessageBox& box) {
        text = box.text();
        ::raise(SIGTERM);
        closed = QTest::qWaitFor([&box] { return !box.isVisible(); }, 3000);
    });
    Start(Operation::Split, source);
    QCOMPARE(text, QStringLiteral("Done!!"));
    QVERIFY(closed);
    QCOMPARE(g_stray.load(), 0);
    QCOMPARE(m_window->EndingSignal(), SIGTERM);
    QVERIFY(!m_window->isVisible());
    QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("small.bin.fsm"))));
}

// After a split that no signal stopped, the signals do as they did before it
// (here: noted), and the window stays open.
void StopSignalTest::signalsKeepTheirActionOutsideAnOperation() {
    const QString source = m_dir->filePath(QStringLiteral("small.bin"));
    QVERIFY(stopped::WriteFile(source, stopped::SomeBytes(3000, 6)));
    Start(Operation::Split, source);
    QCOMPARE(MessageBox::ShownBoxes().size(), std::size_t{1});
    for (const int signal : kSignals) {
        struct sigaction now {};
        QVERIFY(::sigaction(signal, nullptr, &now) == 0);
        QVERIFY(now.sa_handler == NoteStray);
    }
    ::raise(SIGTERM);
    QCOMPARE(g_stray.load(), SIGTERM);
    QCOMPARE(m_window->EndingSignal(), 0);
    QVERIFY(m_window->isVisible());
}

QTEST_MAIN(StopSignalTest)
#include "StopSignalTest.moc"
