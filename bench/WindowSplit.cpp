// Splits a file the way a user does it in the window: the real TForm1, shown
// (offscreen unless QT_QPA_PLATFORM says otherwise), "Split Files", the file
// name in Edit1, a custom size in KB and "Go !". The boxes are answered at
// once, so that bench/run can time the window's whole split against the CLI.
//   partwright-bench-window [--paints] FILE KB
// --paints prints how often the progress bar was painted during the split.

#include "BlockProgressBar.h"
#include "MessageBox.h"
#include "SpinEdit.h"
#include "Unit1.h"

#include <partwright/Operations.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class PaintCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

// A user sees the window before pressing "Go !": wait until it is on the
// screen, so that the bar's repaints draw for real.
void WaitUntilExposed(QWidget& window) {
    QElapsedTimer waited;
    waited.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) &&
           waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    bool countPaints = argc > 1 && std::strcmp(argv[1], "--paints") == 0;
    int first = countPaints ? 2 : 1;
    if (argc - first != 2) {
        std::fprintf(stderr, "usage: %s [--paints] FILE KB\n", argv[0]);
        return 64;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication application(argc, argv);
    TForm1 form;
    Form1 = &form;
    form.show();
    WaitUntilExposed(form);

    form.Edit1->setText(QString::fromLocal8Bit(argv[first]));
    form.CheckBox1->setChecked(true);
    form.CheckBox1Click();
    form.SpinEdit1->SetValue(std::strtoll(argv[first + 1], nullptr, 10));

    PaintCounter paints;
    form.ProgressBar1->installEventFilter(&paints);
    partwright::ui::MessageBox::SetAutoAnswer(true);
    form.Button1Click();
    form.ProgressBar1->removeEventFilter(&paints);

    const auto& boxes = partwright::ui::MessageBox::ShownBoxes();
    bool done = boxes.size() == 1 && boxes.front().text == partwright::texts::kDone;
    if (!done) {
        for (const auto& box : boxes)
            std::fprintf(stderr, "%s: %s\n", qPrintable(box.caption), qPrintable(box.text));
        return 1;
    }
    if (countPaints)
        std::printf("paints: %d\n", paints.count);
    return 0;
}
