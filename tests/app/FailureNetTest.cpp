// A failure that escapes an event's handling reaches the general failure
// report, and the program goes on with the next event.

#include "Application.h"
#include "MessageBox.h"

#include <partwright/Failure.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTest>

#include <cerrno>
#include <functional>
#include <new>
#include <stdexcept>

using partwright::ui::MessageBox;

namespace {

const QEvent::Type kThrow = static_cast<QEvent::Type>(QEvent::User + 1);
const QEvent::Type kCount = static_cast<QEvent::Type>(QEvent::User + 2);

// Throws what it is told to when it takes kThrow; counts kCount events.
class Thrower : public QObject {
public:
    std::function<void()> failure;
    int counted = 0;

    bool event(QEvent* event) override {
        if (event->type() == kThrow)
            failure();
        if (event->type() == kCount) {
            ++counted;
            return true;
        }
        return QObject::event(event);
    }
};

enum class Kind { OpenFailure, WriteFailure, OutOfMemory, StandardError, NoStdException };

void Raise(Kind kind) {
    switch (kind) {
    case Kind::OpenFailure:
        throw partwright::EFOpenError("/nowhere/report.doc.fsm", ENOENT);
    case Kind::WriteFailure:
        throw partwright::EWriteError();
    case Kind::OutOfMemory:
        throw std::bad_alloc();
    case Kind::StandardError:
        throw std::runtime_error("Something went wrong!");
    case Kind::NoStdException:
        throw 42;
    }
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class FailureNetTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QCoreApplication::setApplicationName(QStringLiteral("Quorvel - File Splitter"));
        MessageBox::SetAutoAnswer(true);
    }
    void init() { MessageBox::ClearShownBoxes(); }

    void escapingFailureIsReported_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("a file that cannot be opened, with a full stop added")
            << Kind::OpenFailure
            << "Cannot open file \"/nowhere/report.doc.fsm\". No such file or directory.";
        QTest::newRow("a short write") << Kind::WriteFailure << "Stream write error.";
        QTest::newRow("no memory") << Kind::OutOfMemory << "Out of memory.";
        QTest::newRow("a text ending in ! keeps it")
            << Kind::StandardError << "Something went wrong!";
        QTest::newRow("something that is no exception class")
            << Kind::NoStdException << "Unknown failure.";
    }
    void escapingFailureIsReported() {
        QFETCH(Kind, kind);
        QFETCH(QString, text);
        Thrower thrower;
        thrower.failure = [kind] { Raise(kind); };

        QEvent event(kThrow);
        QVERIFY(QCoreApplication::sendEvent(&thrower, &event)); // handled, as far as Qt knows

        QCOMPARE(MessageBox::ShownBoxes().size(), std::size_t{1});
        const MessageBox::Shown& box = MessageBox::ShownBoxes().front();
        QCOMPARE(box.caption, QStringLiteral("Quorvel - File Splitter"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.text, text);
    }

    void loopGoesOnAfterAReport() {
        Thrower thrower;
        thrower.failure = [] { throw partwright::EOutOfMemory(); };
        QCoreApplication::postEvent(&thrower, new QEvent(kThrow));
        QCoreApplication::postEvent(&thrower, new QEvent(kCount));
        QCoreApplication::postEvent(&thrower, new QEvent(kThrow));
        QCoreApplication::postEvent(&thrower, new QEvent(kCount));
        QCoreApplication::processEvents();
        QCOMPARE(thrower.counted, 2);
        QCOMPARE(MessageBox::ShownBoxes().size(), std::size_t{2});
    }
};

int main(int argc, char** argv) {
    partwright::app::Application application(argv[0]);
    FailureNetTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FailureNetTest.moc"
