// Draws the main window as it first shows, with the second preset chosen,
// and saves the picture, e.g. for the README: window-screenshot
// docs/window.png (under xvfb-run or offscreen).
#include "PresetComboBox.h"
#include "Unit1.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvel - File Splitter"));
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PICTURE.png\n", argv[0]);
        return 64;
    }
    const QString target = QString::fromLocal8Bit(argv[1]);
    TForm1 window;
    Form1 = &window;
    // A long preset text, to show that the texts fit their field.
    window.ComboBox1->setCurrentIndex(1);
    window.show();
    int status = 0;
    // Grab once the window has been drawn and its animation has started.
    QTimer::singleShot(300, &window, [&] {
        if (!window.grab().save(target))
            status = 1;
        app.quit();
    });
    app.exec();
    return status;
}
