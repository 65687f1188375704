#include "Display.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace partwright::app {

namespace {

QtMessageHandler g_previous = nullptr;

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

void SayWhy(const char* why) {
    std::fprintf(stderr,
                 "partwright: the window needs a display, and %s; partwright-cli splits "
                 "and joins without one\n",
                 why);
}

// While the platform starts: its own complaints give way to our one line.
void AtStartUp(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        SayWhy("none could be opened");
        // Not through exit(): the application object is half made, and
        // nothing of ours is yet to be saved.
        std::_Exit(1);
    }
    if (context.category != nullptr && std::string_view(context.category).starts_with("qt.qpa"))
        return;
    if (g_previous != nullptr)
        g_previous(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

} // namespace

DisplayNeeded::DisplayNeeded() {
    if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
        SayWhy("neither DISPLAY nor WAYLAND_DISPLAY is set");
        std::exit(1);
    }
    g_previous = qInstallMessageHandler(AtStartUp);
}

DisplayNeeded::~DisplayNeeded() {
    qInstallMessageHandler(g_previous);
}

} // namespace partwright::app
