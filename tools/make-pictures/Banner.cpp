/*
 * Paints a fixed banner layout from left to right: background, ring mark, name, divider, then two
 * lines of text. Each horizontal position follows from the measured width of what stands before
 * it, so the layout adapts to the font. SiteTextOf shortens an address into a text that can be
 * passed to DrawBanner.
 */
#include "Banner.h"

#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <cmath>

namespace pictures {

namespace {

constexpr int kWidth = 321;
constexpr int kHeight = 41;
constexpr int kShown = 313;

QFont Font(int pixels, bool bold) {
    QFont font("Liberation Sans");
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

void DrawBackground(QPainter& painter) {
    QLinearGradient sky(0, 0, kWidth, 0);
    sky.setColorAt(0, QColor(0x1e, 0x3c, 0x64));
    sky.setColorAt(1, QColor(0x2b, 0x8c, 0x99));
    painter.fillRect(0, 0, kWidth, kHeight, sky);
    // The white sheen fades out at half height; below that the gradient continues with its last
    // stop, which is fully transparent.
    QLinearGradient sheen(0, 0, 0, kHeight);
    sheen.setColorAt(0, QColor(255, 255, 255, 40));
    sheen.setColorAt(0.5, QColor(255, 255, 255, 0));
    painter.fillRect(0, 0, kWidth, kHeight, sheen);
}

// The maker's mark: a ring cut into four pieces, one of them lifted out.
void DrawMark(QPainter& painter, QPointF centre) {
    constexpr double kRadius = 12;
    painter.setPen(QPen(QColor(0xff, 0xff, 0xff), 5.0, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    const QRectF ring(centre.x() - kRadius, centre.y() - kRadius, 2 * kRadius, 2 * kRadius);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Each arc
    // starts 8 degrees into its quarter and spans 74, leaving gaps of 16 degrees. Quarter 0, the
    // top right one, is drawn separately below.
    for (int quarter = 1; quarter < 4; ++quarter)
        painter.drawArc(ring, (quarter * 90 + 8) * 16, 74 * 16);
    painter.setPen(QPen(QColor(0xff, 0xc9, 0x3c), 5.0, Qt::SolidLine, Qt::FlatCap));
    painter.drawArc(ring.translated(2.5, -2.5), 8 * 16, 74 * 16);
    // The tail of the Q.
    painter.setPen(QPen(QColor(0xff, 0xff, 0xff), 4.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre + QPointF(8, 8), centre + QPointF(14, 14));
}

} // namespace

QString SiteTextOf(const QString& address) {
    QString text = address;
    text.remove(QRegularExpression("^[A-Za-z][A-Za-z0-9+.-]*://"));
    while (text.endsWith('/'))
        text.chop(1);
    return text;
}

QImage DrawBanner(const QString& siteText, int scale) {
    QImage banner(kWidth * scale, kHeight * scale, QImage::Format_RGB32);
    QPainter painter(&banner);
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    DrawBackground(painter);
    DrawMark(painter, QPointF(22, 20));

    const QFont name = Font(22, true);
    painter.setFont(name);
    painter.setPen(QColor(0xff, 0xff, 0xff));
    const int nameLeft = 42;
    painter.drawText(nameLeft, 28, "Quorvel");
    const int nameRight = nameLeft + QFontMetrics(name).horizontalAdvance("Quorvel");

    const int divider = nameRight + 10;
    painter.setPen(QPen(QColor(255, 255, 255, 90), 1.0));
    // The half pixel puts the line's centre in the middle of a column, so that antialiasing does
    // not smear it over two.
    painter.drawLine(QPointF(divider + 0.5, 8), QPointF(divider + 0.5, kHeight - 8));

    const int textLeft = divider + 10;
    painter.setFont(Font(11, false));
    painter.setPen(QColor(0xdd, 0xea, 0xf2));
    painter.drawText(textLeft, 17, "Small tools that do one job well");
    // Starts at 14 pixels and shrinks until the text ends by column 307. It stops at 9 pixels
    // whatever the width, so a very long text keeps that size.
    QFont site = Font(14, true);
    // The address must fit inside the part of the banner that is shown.
    while (site.pixelSize() > 9 &&
           textLeft + QFontMetrics(site).horizontalAdvance(siteText) > kShown - 6)
        site.setPixelSize(site.pixelSize() - 1);
    painter.setFont(site);
    painter.setPen(QColor(0xff, 0xd5, 0x4a));
    painter.drawText(textLeft, 33, siteText);
    return banner;
}

} // namespace pictures
