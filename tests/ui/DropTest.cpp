// A file dropped from a file manager, on Edit1 or anywhere on the window:
// its local path goes into Edit1 and nothing runs; a drop of anything that
// is no single local file changes nothing.
#include "FileNameEdit.h"
#include "MessageBox.h"
#include "PresetComboBox.h"
#include "SpinEdit.h"
#include "Unit1.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using partwright::ui::MessageBox;

namespace {

// What a drag carries. The first two are single local files, which must be taken; the other four
// must be refused.
enum class Dragged { LocalFile, FileWithBlanks, WebAddress, PlainText, TwoFiles, Folder };

} // namespace

// QVariant carries the values from the data table to QFETCH and needs the type declared. The macro
// must stand outside any namespace and before the first such use.
Q_DECLARE_METATYPE(Dragged)

class DropTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void drop_data();
    void drop();
    void otherFieldsTakeNoDropOfTheirOwn();

private:
    std::unique_ptr<QMimeData> Data(Dragged dragged) const;

    // The folder stays empty for the whole run: report.doc and the other names exist only as
    // addresses in the drag. A file found in it afterwards could therefore only come from an
    // operation that ran.
    QTemporaryDir m_folder;
    std::unique_ptr<TForm1> m_window;
};

void DropTest::initTestCase() {
    QVERIFY(m_folder.isValid());
    MessageBox::SetAutoAnswer(true);
    m_window = std::make_unique<TForm1>();
    Form1 = m_window.get();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void DropTest::init() {
    MessageBox::ClearShownBoxes();
    // This text marks a field that no drop has changed. init runs before each row of the table, so
    // one row's result cannot pass for that of the next.
    m_window->Edit1->setText(QStringLiteral("before"));
}

void DropTest::cleanupTestCase() {
    m_window.reset();
}

std::unique_ptr<QMimeData> DropTest::Data(Dragged dragged) const {
    auto data = std::make_unique<QMimeData>();
    const QString file = m_folder.filePath(QStringLiteral("report.doc"));
    switch (dragged) {
    case Dragged::LocalFile:
        data->setUrls({QUrl::fromLocalFile(file)});
        break;
    case Dragged::FileWithBlanks:
        data->setUrls({QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("my report.doc")))});
        break;
    case Dragged::WebAddress:
        data->setUrls({QUrl(QStringLiteral("https://www.quorvel.example/report.doc"))});
        break;
    case Dragged::PlainText:
        // The text looks like a file name but is no address, so it would expose a drop that falls
        // back on plain text.
        data->setText(QStringLiteral("report.doc"));
        break;
    case Dragged::TwoFiles:
        data->setUrls(
            {QUrl::fromLocalFile(file), QUrl::fromLocalFile(file + QStringLiteral(".1"))});
        break;
    case Dragged::Folder:
        // This too is a single local address, so counting the addresses is not enough to refuse
        // it.
        data->setUrls({QUrl::fromLocalFile(m_folder.path())});
        break;
    }
    return data;
}

void DropTest::drop_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<Dragged>("dragged");
    QTest::addColumn<QString>("text");
    const QString file = m_folder.filePath(QStringLiteral("report.doc"));
    // Each of the six kinds is dropped on both targets, which makes twelve rows.
    for (const char* target : {"Edit1", "Form1"}) {
        // Builds row names such as "a folder on Edit1". The byte array is a temporary that lives
        // until the end of its statement, which is enough because newRow copies the name.
        const auto row = [&](const char* what) {
            return QStringLiteral("%1 on %2").arg(QLatin1String(what), target).toLatin1();
        };
        const QString on = QString::fromLatin1(target);
        QTest::newRow(row("a local file").constData()) << on << Dragged::LocalFile << file;
        QTest::newRow(row("a file whose name has a blank").constData())
            << on << Dragged::FileWithBlanks << m_folder.filePath(QStringLiteral("my report.doc"));
        QTest::newRow(row("a web address").constData()) << on << Dragged::WebAddress << "before";
        QTest::newRow(row("plain text").constData()) << on << Dragged::PlainText << "before";
        QTest::newRow(row("two files").constData()) << on << Dragged::TwoFiles << "before";
        QTest::newRow(row("a folder").constData()) << on << Dragged::Folder << "before";
    }
}

void DropTest::drop() {
    QFETCH(QString, target);
    QFETCH(Dragged, dragged);
    QFETCH(QString, text);
    QWidget* widget =
        target == QLatin1String("Form1") ? static_cast<QWidget*>(m_window.get()) : m_window->Edit1;
    // Whether the drop must be accepted follows from the expected text: "two files on Edit1"
    // expects "before", so all three events below must be refused.
    const bool taken = text != QLatin1String("before");
    // The events only point to the data and do not own it, so it must outlive all three.
    const std::unique_ptr<QMimeData> data = Data(dragged);
    // The position counts from the target's own corner, so the small field needs a smaller one
    // than the window.
    const QPoint where = widget == m_window.get() ? QPoint(200, 300) : QPoint(20, 10);

    QDragEnterEvent enter(where, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data.get(),
                          Qt::LeftButton, Qt::NoModifier);
    // sendEvent returns after the event has been handled, so the answer can be read at once.
    // Enter, move and drop must come in this order, because Qt passes the later two to the widget
    // that accepted the first.
    QApplication::sendEvent(widget, &enter);
    QCOMPARE(enter.isAccepted(), taken);
    QDragMoveEvent move(where, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data.get(),
                        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QCOMPARE(move.isAccepted(), taken);

    QDropEvent drop(where, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data.get(),
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
    QCOMPARE(drop.isAccepted(), taken);
    QCOMPARE(m_window->Edit1->text(), text);
    // Nothing ran: no box, and the folder holds no segment.
    QVERIFY(MessageBox::ShownBoxes().empty());
    QVERIFY(QDir(m_folder.path()).entryList(QDir::Files).isEmpty());
}

// A drop on the preset box or the spin box reaches the window, which puts
// the file into Edit1: their fields take no drop that would make the file's
// address their text.
void DropTest::otherFieldsTakeNoDropOfTheirOwn() {
    QVERIFY(m_window->acceptDrops());
    QVERIFY(m_window->Edit1->acceptDrops());
    QVERIFY(!m_window->ComboBox1->acceptDrops());
    // The box and the line edit inside it are separate widgets with a setting each, and a
    // QLineEdit takes drops by default, so both are checked.
    QVERIFY(!m_window->ComboBox1->lineEdit()->acceptDrops());
    QVERIFY(!m_window->SpinEdit1->Field()->acceptDrops());
}

QTEST_MAIN(DropTest)
#include "DropTest.moc"
