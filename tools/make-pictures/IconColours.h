#pragma once

#include <QColor>

namespace pictures::icon {

// The icon's colours, shared by the 32 x 32 one and the scalable one, so
// that every size shows the same picture.
inline const QColor kOutline(0x1e, 0x3c, 0x64);
inline const QColor kPaper(0xff, 0xff, 0xff);
inline const QColor kFold(0xc8, 0xd3, 0xe0);
inline const QColor kInk(0x8a, 0x99, 0xad);
inline const QColor kTitle(0x3a, 0x6f, 0xb0);
inline const QColor kCut(0xf5, 0x8f, 0x1f);
inline const QColor kSpark(0xff, 0xe0, 0x6a);
inline const QColor kShade(0x2b, 0x8c, 0x99);

} // namespace pictures::icon
