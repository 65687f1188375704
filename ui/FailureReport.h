#pragma once

#include <string>

namespace partwright::ui {

// The general failure report: a failure that no handler deals with itself is
// shown in an error box whose caption is the application's title; a full
// stop is added to a text that ends in a letter, a digit and the like.
void ReportFailure(const std::string& message);

// Reports the failure being handled right now; call it only from a catch
// block. Where even the report fails, a line on standard error says so.
void ReportCurrentFailure() noexcept;

} // namespace partwright::ui
