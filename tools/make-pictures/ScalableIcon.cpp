/*
 * Paints a cut page as vector shapes in a square of 32 units and delivers it as a raster image or
 * an SVG file. Both outputs go through PaintScalableIcon, so a change to the drawing reaches both;
 * scaling is left to the painter or the SVG's view box. Later shapes cover earlier ones, so the
 * order of the paint calls matters. The helpers set the pen and brush they need and do not restore
 * them.
 */
#include "ScalableIcon.h"

#include "IconColours.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QSvgGenerator>

#include <stdexcept>

namespace pictures {

namespace {

constexpr int kUnits = 32;

using namespace icon;

// Length of both legs of the fold, in units: for the upper half it cuts the corner from (17.5,
// 1.5) to (23.5, 7.5).
constexpr double kFoldSize = 6;

// One half of the page: its shadow, the sheet with its outline and, for the
// upper half, the corner folded over.
void PaintHalf(QPainter& painter, const QRectF& area, bool folded) {
    QPolygonF sheet;
    if (folded) {
        sheet << area.topLeft() << QPointF(area.right() - kFoldSize, area.top())
              << QPointF(area.right(), area.top() + kFoldSize) << area.bottomRight()
              << area.bottomLeft();
    } else {
        sheet << area.topLeft() << area.topRight() << area.bottomRight() << area.bottomLeft();
    }
    // The shadow is the same outline moved one unit right and down. It has to come first, so that
    // the sheet leaves only a strip of it showing.
    painter.setPen(Qt::NoPen);
    painter.setBrush(kShade);
    painter.drawPolygon(sheet.translated(1, 1));

    QPen outline(kOutline, 1.0);
    // Qt's default bevel join would clip the page's corners.
    outline.setJoinStyle(Qt::MiterJoin);
    painter.setPen(outline);
    painter.setBrush(kPaper);
    painter.drawPolygon(sheet);
    if (folded) {
        // The flap's right angle, at (17.5, 7.5) for the upper half. The outline pen is still set,
        // so the flap gets the same edge as the sheet.
        const QPointF corner(area.right() - kFoldSize, area.top() + kFoldSize);
        QPolygonF flap;
        flap << QPointF(area.right() - kFoldSize, area.top()) << corner
             << QPointF(area.right(), area.top() + kFoldSize);
        painter.setBrush(kFold);
        painter.drawPolygon(flap);
    }
}

void PaintLine(QPainter& painter, double left, double top, double length, double thickness,
               const QColor& colour) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(left, top, length, thickness), thickness / 2, thickness / 2);
}

// The cut between the halves, ending in a four-pointed spark.
void PaintCut(QPainter& painter) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(kCut);
    // Eight dashes of 2 units with gaps of 1, from x = 1 to x = 24, where the star's left point
    // begins (27.5 - 3.5).
    for (double x = 1; x < 24; x += 3)
        painter.drawRect(QRectF(x, 16, 2, 1));
    const QPointF tip(27.5, 16.5);
    QPainterPath star;
    // Distance of the points from the centre, and of the inner corners along each axis. A larger
    // kShort makes a fatter star.
    constexpr double kLong = 3.5, kShort = 0.9;
    star.moveTo(tip + QPointF(0, -kLong));
    star.lineTo(tip + QPointF(kShort, -kShort));
    star.lineTo(tip + QPointF(kLong, 0));
    star.lineTo(tip + QPointF(kShort, kShort));
    star.lineTo(tip + QPointF(0, kLong));
    star.lineTo(tip + QPointF(-kShort, kShort));
    star.lineTo(tip + QPointF(-kLong, 0));
    star.lineTo(tip + QPointF(-kShort, -kShort));
    star.closeSubpath();
    painter.drawPath(star);
    painter.setBrush(kSpark);
    painter.drawEllipse(tip, 1.3, 1.3);
}

} // namespace

void PaintScalableIcon(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The outlines run along the middle of the pixel icon's edge pixels.
    PaintHalf(painter, QRectF(4.5, 1.5, 19, 13), true);
    PaintLine(painter, 7, 4, 9, 2, kTitle);
    PaintLine(painter, 7, 8, 13, 1, kInk);
    PaintLine(painter, 7, 11, 11, 1, kInk);

    // The outline and shadow above end at y = 15.5 and this outline begins at 18, which leaves the
    // row from 16 to 17 free for the cut.
    PaintHalf(painter, QRectF(8.5, 18.5, 19, 12), false);
    PaintLine(painter, 11, 21, 13, 1, kInk);
    PaintLine(painter, 11, 24, 14, 1, kInk);
    PaintLine(painter, 11, 27, 8, 1, kInk);

    // Last, because the star's lower point reaches y = 20 and must lie over the lower half's top
    // edge.
    PaintCut(painter);
}

QImage DrawScalableIcon(int pixels) {
    QImage icon(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled.
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    // At 48 pixels each unit becomes 1.5 pixels.
    painter.scale(static_cast<double>(pixels) / kUnits, static_cast<double>(pixels) / kUnits);
    PaintScalableIcon(painter);
    painter.end();
    return icon.convertToFormat(QImage::Format_ARGB32);
}

void WriteSvgIcon(const std::string& path) {
    QSvgGenerator svg;
    svg.setFileName(QString::fromStdString(path));
    svg.setSize(QSize(kUnits, kUnits));
    svg.setViewBox(QRect(0, 0, kUnits, kUnits));
    svg.setTitle(QStringLiteral("Partwright"));
    svg.setDescription(QStringLiteral("A page cut into two halves"));
    QPainter painter;
    if (!painter.begin(&svg))
        throw std::runtime_error("cannot create " + path);
    PaintScalableIcon(painter);
    // The file is looked for only after end(), which finishes the SVG.
    if (!painter.end() || !QFile::exists(QString::fromStdString(path)))
        throw std::runtime_error("cannot write " + path);
}

} // namespace pictures
