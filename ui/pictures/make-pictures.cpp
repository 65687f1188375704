// Draws Partwright's pictures: the side animation and the banner of the
// window, and the application icon as ICO and PNG.
//
//   make-pictures <pictures folder> <app folder> <web site address>

#include "Animation.h"
#include "Banner.h"
#include "GifWriter.h"
#include "Icon.h"
#include "IconFiles.h"

#include <QGuiApplication>
#include <QImageWriter>

#include <cstdio>
#include <exception>
#include <string>

namespace {

void WriteBanner(const std::string& path, const QString& site) {
    QImageWriter writer(QString::fromStdString(path), "jpeg");
    writer.setQuality(92);
    // Plain baseline: the window's decoder wants neither of these.
    writer.setOptimizedWrite(false);
    writer.setProgressiveScanWrite(false);
    if (!writer.write(pictures::DrawBanner(pictures::SiteTextOf(site))))
        throw std::runtime_error("cannot write " + path + ": " +
                                 writer.errorString().toStdString());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make-pictures <pictures folder> <app folder> <site>\n");
        return 64;
    }
    // Fonts need a GUI application, but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const std::string pictureFolder = argv[1];
    const std::string appFolder = argv[2];
    try {
        pictures::WriteAnimatedGif(pictureFolder + "/animation.gif", pictures::DrawAnimation());
        WriteBanner(pictureFolder + "/banner.jpg", QString::fromLocal8Bit(argv[3]));
        const QImage icon = pictures::DrawIcon();
        pictures::WriteIcon4(appFolder + "/partwright.ico", icon);
        pictures::WritePng4(appFolder + "/partwright.png", icon);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "make-pictures: %s\n", failure.what());
        return 1;
    }
    return 0;
}
