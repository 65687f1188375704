#pragma once

#include <QFont>

namespace partwright::ui {

// The window's font: "MS Sans Serif" where this machine has it as a scalable
// font, else Liberation Sans, whose metrics are close; 11 pixels high.
QFont WindowFont();

} // namespace partwright::ui
