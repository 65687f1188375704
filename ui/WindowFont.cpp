#include "WindowFont.h"

#include <QFontDatabase>
#include <QStringList>

namespace partwright::ui {

namespace {
constexpr const char* kDesignFamily = "MS Sans Serif";
// Close to the design font's widths; DejaVu Sans, the usual default, is far
// wider and would cut texts off.
constexpr const char* kFallbackFamily = "Liberation Sans";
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
