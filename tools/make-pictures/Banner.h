#pragma once

#include <QImage>
#include <QString>

namespace pictures {

// The maker's advertising banner, 321 x 41; the window shows only its left
// 313 columns, so nothing that matters lies in the last eight. A scale of 2
// draws it with twice as many pixels each way.
QImage DrawBanner(const QString& siteText, int scale = 1);

// "https://www.quorvel.example/" is shown as "www.quorvel.example".
QString SiteTextOf(const QString& address);

} // namespace pictures
