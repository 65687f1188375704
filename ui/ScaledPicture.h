#pragma once

#include <QString>

namespace partwright::ui {

// A picture and the device pixel ratio to draw it at. On a scaled screen the
// window's pictures grow with the window; their copies at twice the size
// ("animation@2x.gif" beside "animation.gif") keep them sharp there.
struct ScaledPicture {
    QString fileName;
    int ratio = 1;
};

// The file to read for a screen of this device pixel ratio: the copy at
// twice the size where the ratio is above 1 and the copy exists, else the
// picture itself.
ScaledPicture PictureFor(const QString& fileName, double devicePixelRatio);

} // namespace partwright::ui
