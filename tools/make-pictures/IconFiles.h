#pragma once

#include <QImage>

#include <string>

namespace pictures {

// Both take a 16-colour indexed image whose index 0 is transparent, and
// throw std::runtime_error when the file cannot be written.

// A Windows icon with one 4-bit image: XOR colours plus a 1-bit AND mask.
void WriteIcon4(const std::string& path, const QImage& indexed);

// A PNG with a 4-bit palette and index 0 transparent.
void WritePng4(const std::string& path, const QImage& indexed);

} // namespace pictures
