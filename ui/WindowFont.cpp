#include "WindowFont.h"

#include <QFontDatabase>
#include <QStringList>

namespace partwright::ui {

namespace {
constexpr const char* kDesignFamily = "MS Sans Serif";
// At 11 pixels the narrow cut is the one Debian family whose texts all fit
// the design's boxes: in the preset box "10 MB - Good For Large Files" takes
// 119 pixels of the field's 126 (Liberation Sans 145, DejaVu Sans 157, DejaVu
// Sans Condensed 141) and "1000000000" 50 of the spin box's 54 (61, 70, 63).
constexpr const char* kFallbackFamily = "Liberation Sans Narrow";
constexpr int kPixelSize = 11;
} // namespace

QFont WindowFont() {
    const QString design = QString::fromLatin1(kDesignFamily);
    const bool haveDesign =
        QFontDatabase::families().contains(design) && QFontDatabase::isScalable(design);
    QFont font(haveDesign ? design : QString::fromLatin1(kFallbackFamily));
    font.setPixelSize(kPixelSize);
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    return font;
}

} // namespace partwright::ui
