#pragma once

#include <QFont>

namespace partwright::ui {

// The window's font: "MS Sans Serif" where this machine has it as a scalable
// font, else Liberation Sans Narrow, narrow enough that every text of the
// design fits its box; 11 pixels high.
QFont WindowFont();

} // namespace partwright::ui
