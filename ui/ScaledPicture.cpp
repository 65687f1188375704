/*
 * Chooses a picture's file by name and existence alone; the image itself is not opened here.
 */
#include "ScaledPicture.h"

#include <QFileInfo>

namespace partwright::ui {

ScaledPicture PictureFor(const QString& fileName, double devicePixelRatio) {
    if (devicePixelRatio <= 1.0)
        return {fileName, 1};
    const QFileInfo picture(fileName);
    const QString doubled = picture.path() + QLatin1Char('/') + picture.completeBaseName() +
                            QStringLiteral("@2x.") + picture.suffix();
    if (!QFileInfo::exists(doubled))
        return {fileName, 1};
    return {doubled, 2};
}

} // namespace partwright::ui
