#include "TerminalFeedback.h"

#include "ProgressLine.h"

#include <partwright/Text.h>

#include <algorithm>
#include <string>

namespace partwright::cli {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(200);
constexpr std::string_view kPrefix = "partwright-cli: ";

} // namespace

TerminalFeedback::TerminalFeedback(std::ostream& out, std::ostream& err, std::ostream* progress,
                                   bool quiet)
    : m_out(out), m_err(err), m_progress(progress), m_quiet(quiet), m_start(Clock::now()) {}

void TerminalFeedback::SetPosition(int position) {
    m_position = partwright::HeldPosition(position);
}

void TerminalFeedback::RepaintNow() {
    // BytesDone follows every step of the bar with fresher figures: a draw
    // here would show the last segment's and hold back the next draw.
}

void TerminalFeedback::BytesDone(std::uint64_t done, std::uint64_t total) {
    m_done = done;
    m_total = total;
    Draw(false);
}

void TerminalFeedback::ShowMessage(MessageKind kind, const std::string& text) {
    if (kind == MessageKind::Information) {
        EndProgressLine();
        if (!m_quiet)
            m_out << text << '\n' << std::flush;
        return;
    }
    ReportError(text);
}

void TerminalFeedback::ReportFailure(std::string_view message) {
    ReportError(WithFullStop(message));
}

void TerminalFeedback::ReportError(std::string_view text) {
    EndProgressLine();
    std::string line(kPrefix);
    line += text;
    line += '\n';
    m_err << line << std::flush;
}

void TerminalFeedback::Draw(bool force) {
    if (!m_progress)
        return;
    const auto now = Clock::now();
    if (!force && m_lineShown && now - m_lastDraw < kRedrawInterval)
        return;
    m_lastDraw = now;

    // The bar follows the bytes when they are known, since the position runs
    // ahead of the work by one step per segment.
    const int percent =
        m_total > 0 ? static_cast<int>(std::min<std::uint64_t>(m_done, m_total) * 100 / m_total)
                    : m_position;
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    const double rate = seconds > 0.05 ? static_cast<double>(m_done) / seconds : 0;

    std::string line(1, '\r');
    line += ProgressLine(percent, m_done, m_total, rate);
    const std::size_t length = line.size() - 1;
    // Blanks erase what a longer earlier line left.
    if (length < m_lineLength)
        line.append(m_lineLength - length, ' ');
    m_lineLength = length;
    m_lineShown = true;
    *m_progress << line << std::flush;
}

void TerminalFeedback::EndProgressLine() {
    if (!m_lineShown)
        return;
    Draw(true);
    *m_progress << '\n' << std::flush;
    m_lineShown = false;
    m_lineLength = 0;
}

} // namespace partwright::cli
