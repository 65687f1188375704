// The window program ended by SIGINT, SIGTERM or SIGHUP ("End Process" from
// a window manager is SIGTERM): during a split or join it removes what it
// was writing, keeps the finished segments, leaves no main file and no
// recreated file, and ends by that signal, as a shell sees it (128 + N).
// Outside an operation the signal ends it as it always did. Each case runs
// this test program again as the window program, started as main() starts
// it, with "Go !" pressed on a file and no box waiting for a user.
#include "Application.h"
#include "MessageBox.h"
#include "RadioGroup.h"
#include "SpinEdit.h"
#include "StoppedWork.h"
#include "Unit1.h"
#include "WindowEnd.h"

#include <partwright/Operations.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace {

constexpr const char* kAsWindow = "--as-window";
constexpr int kPatience = 60000;

char* g_program = nullptr;

// The window program: Go pressed on fileName for a split (split) or a join,
// with 1 KB segments; once the operation has returned, idle is created when
// one is named.
int RunAsWindow(bool split, const QString& fileName, const QString& idle) {
    partwright::app::Application application(g_program);
    partwright::ui::MessageBox::SetAutoAnswer(true);
    auto window = std::make_unique<TForm1>();
    Form1 = window.get();
    window->show();
    window->RadioGroup1->SetItemIndex(split ? 0 : 1);
    window->CheckBox1->setChecked(true);
    window->CheckBox1Click();
    window->SpinEdit1->SetValue(stopped::kSegmentKb);
    window->Edit1->setText(fileName);
    QTimer::singleShot(0, window.get(), [&window, idle] {
        window->Button1Click();
        if (!idle.isEmpty())
            stopped::WriteFile(idle, "idle");
    });
    application.Run();
    partwright::app::CloseForGood(std::move(window));
    return 0;
}

bool WaitFor(const std::function<bool()>& condition) {
    const QDeadlineTimer deadline(kPatience);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The window program in a process of its own, killed should it still run
// when the object goes.
class WindowProcess {
public:
    WindowProcess(bool split, const QString& fileName, const QString& idle = {}) {
        const QByteArray name = fileName.toLocal8Bit();
        const QByteArray marker = idle.toLocal8Bit();
        m_pid = ::fork();
        if (m_pid == 0) {
            // As a desktop starts it: a test run in the background of a
            // shell would otherwise pass on SIGINT ignored.
            struct sigaction byDefault {};
            byDefault.sa_handler = SIG_DFL;
            for (const int signal : {SIGINT, SIGTERM, SIGHUP})
                ::sigaction(signal, &byDefault, nullptr);
            char operation[] = "split";
            char join[] = "join";
            char* argv[] = {g_program,
                            const_cast<char*>(kAsWindow),
                            split ? operation : join,
                            const_cast<char*>(name.constData()),
                            const_cast<char*>(marker.constData()),
                            nullptr};
            ::execv(g_program, argv);
            ::_exit(127);
        }
    }
    ~WindowProcess() {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    WindowProcess(const WindowProcess&) = delete;
    WindowProcess& operator=(const WindowProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    bool Started() const { return m_pid > 0; }
    void Send(int signal) const { ::kill(m_pid, signal); }

    // Whether condition came to hold while it ran.
    bool WhileRunning(const std::function<bool()>& condition) {
        return WaitFor([&] { return condition() || HasEnded(); }) && !m_status;
    }
    // How it ended, once it has; nullopt when it did not within our patience.
    std::optional<int> Ended() {
        WaitFor([this] { return HasEnded(); });
        return m_status;
    }

private:
    bool HasEnded() {
        int status = 0;
        if (!m_status && ::waitpid(m_pid, &status, WNOHANG) == m_pid)
            m_status = status;
        return m_status.has_value();
    }

    pid_t m_pid = -1;
    std::optional<int> m_status;
};

QString HowItEnded(const std::optional<int>& status) {
    if (!status)
        return QStringLiteral("still running");
    if (WIFSIGNALED(*status))
        return QStringLiteral("ended by signal %1").arg(WTERMSIG(*status));
    return QStringLiteral("exited with %1").arg(WEXITSTATUS(*status));
}

bool EndedBy(const std::optional<int>& status, int signal) {
    return status && WIFSIGNALED(*status) && WTERMSIG(*status) == signal;
}

class QuietFeedback : public partwright::Feedback {
public:
    int Position() const override { return 0; }
    void SetPosition(int) override {}
    void RepaintNow() override {}
    void ShowMessage(partwright::MessageKind, const std::string&) override {}
};

} // namespace

class WindowSignalTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void operationEndsBySignal_data();
    void operationEndsBySignal();
    void idleWindowEndsBySignal_data();
    void idleWindowEndsBySignal();

private:
    QByteArray m_source;
};

void WindowSignalTest::initTestCase() {
    m_source = stopped::SomeBytes(stopped::kSourceBytes, 7);
}

void WindowSignalTest::operationEndsBySignal_data() {
    QTest::addColumn<bool>("split");
    QTest::addColumn<int>("signal");
    QTest::newRow("split, SIGTERM") << true << SIGTERM;
    QTest::newRow("split, SIGINT") << true << SIGINT;
    QTest::newRow("split, SIGHUP") << true << SIGHUP;
    QTest::newRow("join, SIGTERM") << false << SIGTERM;
    QTest::newRow("join, SIGHUP") << false << SIGHUP;
}

void WindowSignalTest::operationEndsBySignal() {
    QFETCH(bool, split);
    QFETCH(int, signal);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("x.bin"));
    QVERIFY(stopped::WriteFile(source, m_source));
    QMap<QString, QByteArray> set;
    if (!split) {
        QuietFeedback feedback;
        QVERIFY(partwright::SplitFile(QFile::encodeName(source).toStdString(), stopped::kSegmentKb,
                                      feedback));
        QVERIFY(QFile::remove(source));
        set = stopped::Contents(dir.path());
    }

    WindowProcess window(split, split ? source : dir.filePath(QStringLiteral("x.bin.fsm")));
    QVERIFY(window.Started());
    // Sent while the copy runs: once the first segment is there, or once
    // the join has the file that it recreates open.
    const QString first = dir.filePath(QStringLiteral("x.bin.1.fss"));
    const QStringList known = set.keys();
    if (!window.WhileRunning([&] {
            return split ? QFile::exists(first)
                         : stopped::WritesNewFileIn(window.Pid(), dir.path(), known);
        }))
        QFAIL(qPrintable(HowItEnded(window.Ended())));
    window.Send(signal);
    const std::optional<int> status = window.Ended();
    QVERIFY2(EndedBy(status, signal), qPrintable(HowItEnded(status)));
    const QString left =
        split ? stopped::OnlyFinishedSegments(dir.path(), QStringLiteral("x.bin"), m_source)
              : stopped::Holds(dir.path(), set);
    QVERIFY2(left.isEmpty(), qPrintable(left));
}

void WindowSignalTest::idleWindowEndsBySignal_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

// After a split that ran to its end, the window waits for the user; the
// signal ends it at once, as it did before the window knew of signals.
void WindowSignalTest::idleWindowEndsBySignal() {
    QFETCH(int, signal);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("small.bin"));
    QVERIFY(stopped::WriteFile(source, stopped::SomeBytes(3000, 8)));
    const QString idle = dir.filePath(QStringLiteral("idle"));
    WindowProcess window(true, source, idle);
    QVERIFY(window.Started());
    if (!window.WhileRunning([&] { return QFile::exists(idle); }))
        QFAIL(qPrintable(HowItEnded(window.Ended())));
    window.Send(signal);
    const std::optional<int> status = window.Ended();
    QVERIFY2(EndedBy(status, signal), qPrintable(HowItEnded(status)));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("small.bin.fsm"))));
}

int main(int argc, char** argv) {
    g_program = argv[0];
    if (argc == 5 && std::strcmp(argv[1], kAsWindow) == 0)
        return RunAsWindow(std::strcmp(argv[2], "split") == 0, QString::fromLocal8Bit(argv[3]),
                           QString::fromLocal8Bit(argv[4]));
    QCoreApplication application(argc, argv);
    WindowSignalTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WindowSignalTest.moc"
