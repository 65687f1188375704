#pragma once

#include <QImage>

namespace pictures {

// The application icon: 32 x 32 in an indexed image of exactly 16 colours,
// of which index 0 is the transparent one.
QImage DrawIcon();

} // namespace pictures
