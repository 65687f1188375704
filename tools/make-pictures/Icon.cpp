/*
 * Paints the icon in full colour and then converts it by hand to an indexed image. Pixels are
 * drawn without antialiasing, so only the named colours occur, and the conversion collects them in
 * the order in which a scan by rows meets them. Transparency is settled first, as index 0; the
 * remaining places in the table are padded to reach the fixed size.
 */
#include "Icon.h"

#include "IconColours.h"

#include <QPainter>

#include <map>
#include <stdexcept>
#include <vector>

namespace pictures {

namespace {

constexpr int kSize = 32;
constexpr int kColours = 16;

using namespace icon;

// One half of the page, drawn pixel for pixel: crisp edges suit 16 colours.
void DrawHalf(QPainter& painter, QRect area, bool folded) {
    // The shade is painted first, one pixel down and right, so only a thin rim of it stays
    // visible. The paper is inset by one pixel, which leaves the outline.
    painter.fillRect(area.translated(1, 1), kShade);
    painter.fillRect(area, kOutline);
    painter.fillRect(area.adjusted(1, 1, -1, -1), kPaper);
    if (folded) {
        constexpr int kFoldSize = 6;
        const int right = area.right();
        const int left = right - kFoldSize + 1;
        for (int row = 0; row < kFoldSize; ++row) {
            // Runs one column past the paper to clear the shade there as well.
            for (int x = left + row + 1; x <= right + 1; ++x)
                painter.fillRect(x, area.top() + row, 1, 1, Qt::transparent);
            painter.fillRect(left + row, area.top() + row, 1, 1, kOutline);
            painter.fillRect(left, area.top() + row, row, 1, kFold);
        }
        painter.fillRect(left, area.top(), 1, kFoldSize, kOutline);
        painter.fillRect(left, area.top() + kFoldSize - 1, kFoldSize, 1, kOutline);
    }
}

} // namespace

QImage DrawIcon() {
    QImage art(kSize, kSize, QImage::Format_ARGB32);
    art.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels of art are read.
        QPainter painter(&art);
        // With this mode a transparent fill replaces what is there; with the default blending it
        // would change nothing and the folded corner could not be cleared.
        painter.setCompositionMode(QPainter::CompositionMode_Source);

        const QRect top(4, 1, 20, 14);
        DrawHalf(painter, top, true);
        painter.fillRect(7, 4, 9, 2, kTitle);
        painter.fillRect(7, 8, 13, 1, kInk);
        painter.fillRect(7, 11, 11, 1, kInk);

        const QRect bottom(8, 18, 20, 13);
        DrawHalf(painter, bottom, false);
        painter.fillRect(11, 21, 13, 1, kInk);
        painter.fillRect(11, 24, 14, 1, kInk);
        painter.fillRect(11, 27, 8, 1, kInk);

        // The cut between the halves, ending in a spark.
        for (int x = 1; x < 25; x += 3)
            painter.fillRect(x, 16, 2, 1, kCut);
        painter.fillRect(27, 14, 1, 5, kCut);
        painter.fillRect(25, 16, 5, 1, kCut);
        painter.fillRect(26, 15, 3, 3, kSpark);
        painter.fillRect(27, 16, 1, 1, kPaper);
    }

    QList<QRgb> table{qRgba(0, 0, 0, 0)};
    std::map<QRgb, int> indexOf;
    std::vector<int> indices;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const QRgb pixel = art.pixel(x, y);
            int index = 0;
            if (qAlpha(pixel) != 0) {
                // The size of the table is the next free index. For a colour seen before, emplace
                // adds nothing and returns the index it already has.
                auto [at, added] = indexOf.emplace(pixel, static_cast<int>(table.size()));
                if (added)
                    table.push_back(pixel);
                index = at->second;
            }
            indices.push_back(index);
        }
    if (table.size() > kColours)
        throw std::runtime_error("the icon uses more than 16 colours");
    // The drawing uses eight colours besides the transparent one, so seven black entries are
    // added.
    while (table.size() < kColours)
        table.push_back(qRgb(0, 0, 0));

    // The colour table comes first: an indexed image refuses unknown indices.
    QImage icon(kSize, kSize, QImage::Format_Indexed8);
    icon.setColorTable(table);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            icon.setPixel(x, y, static_cast<uint>(indices[y * kSize + x]));
    return icon;
}

} // namespace pictures
