#pragma once

#include <QImage>

#include <string>

class QPainter;

namespace pictures {

// The icon's design with smooth edges for the desktop's larger icons: the
// same two halves of a page, the same cut and spark and the same colours as
// the 32 x 32 pixel icon, drawn in a square of 32 units.
void PaintScalableIcon(QPainter& painter);

// The design drawn into a square picture of this many pixels, with alpha.
QImage DrawScalableIcon(int pixels);

// The design as an SVG file of a 32-unit square. Throws std::runtime_error.
void WriteSvgIcon(const std::string& path);

} // namespace pictures
