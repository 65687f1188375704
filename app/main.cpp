// Partwright's window program: start-up, the message loop and the end.

#include "Application.h"
#include "Display.h"
#include "FailureReport.h"
#include "Unit1.h"
#include "WindowEnd.h"

#include <partwright/Failure.h>
#include <partwright/Operations.h>

#include <QIcon>
#include <QImageReader>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#ifndef PARTWRIGHT_VERSION
#error "PARTWRIGHT_VERSION must give the program's version"
#endif

namespace {

constexpr const char* kTitle = "Quorvel - File Splitter";

// The window's pictures need Qt's GIF and JPEG readers; without them the
// window still works, only without its pictures.
void CheckPictureReaders() {
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    for (const char* format : {"gif", "jpeg"}) {
        if (!formats.contains(format))
            std::fprintf(stderr,
                         "partwright: no %s picture reader; is the Qt image plugin installed?\n",
                         format);
    }
}

} // namespace

int main(int, char** argv) {
    if (!partwright::IgnoreFileSizeSignal())
        std::fprintf(stderr, "partwright: cannot ignore SIGXFSZ: %s\n",
                     partwright::SystemReason(errno).c_str());

    // The command line is not read, Qt's own options included: the display
    // and the platform come from DISPLAY and QT_QPA_PLATFORM.
    std::optional<partwright::app::DisplayNeeded> displayNeeded(std::in_place);
    partwright::app::Application application(argv[0]);
    displayNeeded.reset();
    CheckPictureReaders();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/partwright/partwright.png")));
    // The title is the application's name, which is also the display name
    // that the failure report shows. A display name of its own would make
    // Qt append it to every window's title ("Error — Quorvel - ...").
    QApplication::setApplicationName(QString::fromLatin1(kTitle));
    QApplication::setApplicationVersion(QStringLiteral(PARTWRIGHT_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("partwright"));

    std::unique_ptr<TForm1> window;
    try {
        window = std::make_unique<TForm1>();
    } catch (...) {
        partwright::ui::ReportCurrentFailure();
        return 0;
    }
    Form1 = window.get();
    Form1->show();
    application.Run();
    partwright::app::CloseForGood(std::move(window));
    return 0;
}
