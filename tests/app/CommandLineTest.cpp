// The program reads no command line, Qt's own options included. This test
// is started with "-qwindowtitle X -reverse -style windows" and gives the
// application object its program name, as the program does; the window
// then starts exactly as without them.

#include "Application.h"
#include "RadioGroup.h"
#include "Unit1.h"

#include <QApplication>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <QWindow>

class CommandLineTest : public QObject {
    Q_OBJECT

public:
    explicit CommandLineTest(QStringList given) : m_given(std::move(given)) {}

private slots:
    void startedWithQtOptions() {
        QVERIFY(m_given.contains(QStringLiteral("-reverse")));
        QVERIFY(m_given.contains(QStringLiteral("-qwindowtitle")));
    }

    void applicationTakesNoneOfThem() {
        QCOMPARE(QCoreApplication::arguments().size(), 1);
        QCOMPARE(QApplication::layoutDirection(), Qt::LeftToRight);
        QVERIFY(QApplication::style()->name().compare(QLatin1String("windows"),
                                                      Qt::CaseInsensitive) != 0);
    }

    void windowKeepsItsTitleAndDirection() {
        TForm1 window;
        Form1 = &window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowHandle()->title(), QStringLiteral("Quorvel - File Splitter"));
        QCOMPARE(window.layoutDirection(), Qt::LeftToRight);
        // "Split Files" lies left of "Join Files", as the design has it.
        QVERIFY(window.RadioGroup1->Button(0)->x() < window.RadioGroup1->Button(1)->x());
        Form1 = nullptr;
    }

private:
    QStringList m_given;
};

int main(int argc, char** argv) {
    QStringList given;
    for (int i = 1; i < argc; ++i)
        given << QString::fromLocal8Bit(argv[i]);
    partwright::app::Application application(argv[0]);
    CommandLineTest test(given);
    // Qt Test reads only its own name: the options were the program's.
    return QTest::qExec(&test, 1, argv);
}

#include "CommandLineTest.moc"
