// Draws Partwright's pictures: the side animation and the banner of the
// window, each also at twice the size for scaled screens; the application
// icon as ICO and PNG; and the desktop's icons at 48 to 256 pixels and as SVG.
//
//   make-pictures <pictures folder> <app folder> <web site address>

#include "Animation.h"
#include "Banner.h"
#include "GifWriter.h"
#include "Icon.h"
#include "IconFiles.h"
#include "ScalableIcon.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

// The desktop's icon sizes; the window's own icon stays the 32 x 32 one.
constexpr int kDesktopIconSizes[] = {48, 64, 128, 256};

void Write(const QImage& picture, const std::string& path, const char* format, int quality) {
    QImageWriter writer(QString::fromStdString(path), format);
    writer.setQuality(quality);
    if (std::string(format) == "jpeg") {
        // Plain baseline: the window's decoder wants neither of these.
        writer.setOptimizedWrite(false);
        writer.setProgressiveScanWrite(false);
    }
    if (!writer.write(picture))
        throw std::runtime_error("cannot write " + path + ": " +
                                 writer.errorString().toStdString());
}

std::string MadeFolder(const std::string& path) {
    if (!QDir().mkpath(QString::fromStdString(path)))
        throw std::runtime_error("cannot create the folder " + path);
    return path;
}

void WriteDesktopIcons(const std::string& hicolor) {
    for (const int size : kDesktopIconSizes) {
        const std::string folder =
            MadeFolder(hicolor + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps");
        Write(pictures::DrawScalableIcon(size), folder + "/partwright.png", "png", -1);
    }
    pictures::WriteSvgIcon(MadeFolder(hicolor + "/scalable/apps") + "/partwright.svg");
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
    const QString site = pictures::SiteTextOf(QString::fromLocal8Bit(argv[3]));
    try {
        pictures::WriteAnimatedGif(pictureFolder + "/animation.gif", pictures::DrawAnimation());
        pictures::WriteAnimatedGif(pictureFolder + "/animation@2x.gif", pictures::DrawAnimation(2));
        Write(pictures::DrawBanner(site), pictureFolder + "/banner.jpg", "jpeg", 92);
        Write(pictures::DrawBanner(site, 2), pictureFolder + "/banner@2x.jpg", "jpeg", 92);
        const QImage icon = pictures::DrawIcon();
        pictures::WriteIcon4(appFolder + "/partwright.ico", icon);
        pictures::WritePng4(appFolder + "/partwright.png", icon);
        WriteDesktopIcons(appFolder + "/icons/hicolor");
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "make-pictures: %s\n", failure.what());
        return 1;
    }
    return 0;
}
