// A file's name in a box shows as the name, never as markup: in the
// window's own boxes (here its failure report) and in those that Qt's own
// dialogs show, which would take a text that looks like HTML as such.
#include "Application.h"
#include "MessageBox.h"
#include "NextModal.h"
#include "PushButton.h"
#include "SpinEdit.h"
#include "Unit1.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using partwright::ui::MessageBox;

namespace {

// What a box showed in its labels that hold text.
struct Seen {
    bool box = false;
    QStringList texts;
    QList<Qt::TextFormat> formats;
};

void Look(QMessageBox& box, Seen& seen) {
    seen.box = true;
    for (const QLabel* label : box.findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        seen.texts << label->text();
        seen.formats << label->textFormat();
    }
    box.close();
}

} // namespace

class PlainTextBoxesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QApplication::setApplicationDisplayName(QStringLiteral("Quorvel - File Splitter"));
    }

    void qtsOwnBoxShowsNamesAsText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("more");
        QTest::newRow("bold") << "Are you sure you want to delete '<b>x</b>.bin'?"
                              << "";
        QTest::newRow("a picture") << "<img src=\"/usr/share/pixmaps/debian-logo.png\">.bin\n"
                                      "Directory not found."
                                   << "";
        QTest::newRow("a link in the informative text")
            << "'report.bin' is write protected."
            << "<a href=\"https://example.com\">x</a>.bin";
    }
    void qtsOwnBoxShowsNamesAsText() {
        QFETCH(QString, text);
        QFETCH(QString, more);
        Seen seen;
        const OnNextModal<QMessageBox> look([&seen](QMessageBox& box) { Look(box, seen); });
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Open"), text,
                        QMessageBox::Yes | QMessageBox::No);
        box.setInformativeText(more);
        box.exec();
        QVERIFY(seen.box);
        QStringList expected{text};
        if (!more.isEmpty())
            expected << more;
        QCOMPARE(seen.texts, expected);
        for (const Qt::TextFormat format : seen.formats)
            QCOMPARE(format, Qt::PlainText);
    }

    // The split fails at segment 2, whose name a folder holds; the failure
    // report names it, in a path that reads "<b>x</b>.bin".
    void failureReportShowsTheNameAsText() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("<b>x<")));
        const QString name = QStringLiteral("<b>x</b>.bin");
        const QString source = dir.filePath(name);
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QByteArray(3000, 'x')) == 3000);
        file.close();
        QVERIFY(QDir(dir.path()).mkdir(name + QStringLiteral(".2.fss")));

        MessageBox::SetAutoAnswer(false);
        TForm1 window;
        Form1 = &window;
        window.show();
        QTest::mouseClick(window.CheckBox1, Qt::LeftButton);
        window.SpinEdit1->SetValue(1);
        window.Edit1->setText(source);
        Seen seen;
        const OnNextModal<QMessageBox> look([&seen](QMessageBox& box) { Look(box, seen); });
        QTest::mouseClick(window.Button1, Qt::LeftButton);
        Form1 = nullptr;
        QVERIFY(seen.box);
        QCOMPARE(seen.texts.size(), 1);
        QVERIFY2(seen.texts[0].startsWith(QStringLiteral("Cannot create file \"") + source +
                                          QStringLiteral(".2.fss\". ")),
                 qPrintable(seen.texts[0]));
        QCOMPARE(seen.formats[0], Qt::PlainText);
    }
};

int main(int argc, char** argv) {
    partwright::app::Application application(argv[0]);
    PlainTextBoxesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PlainTextBoxesTest.moc"
