/*
 * Turns the engine's callbacks into what the user sees: a progress line redrawn in place, errors
 * and notes on one stream, results on another. Progress calls store their figures and then ask for
 * a draw, which is skipped within 200 ms of the last one unless forced. Printed text first ends or
 * clears the progress line, so that the two do not share a row. The details of a refusal or of
 * missing room arrive ahead of their message and are kept until a message that is not mere
 * information prints them.
 */
#include "TerminalFeedback.h"

#include "FreeSpace.h"
#include "ShownNames.h"

#include <partwright/ChecksumListName.h>
#include <partwright/TextRules.h>

#include <algorithm>
#include <string>
#include <utility>

namespace partwright::cli {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(200);
constexpr std::string_view kPrefix = "partwright-cli: ";
constexpr int kUnknownColumns = 80;
constexpr double kSteadyAfterSeconds = 1;
constexpr std::uint64_t kSteadyAfterPercent = 3;

} // namespace

// Without a progress stream nothing is drawn, and without a clock the real one is used. Members
// are initialised in the order of their declaration, so m_now must be declared ahead of m_start,
// which calls it.
TerminalFeedback::TerminalFeedback(std::ostream& out, std::ostream& err, std::ostream* progress,
                                   bool quiet, std::function<int()> columns,
                                   std::function<Clock::time_point()> now)
    : m_out(out), m_err(err), m_progress(progress), m_quiet(quiet), m_columns(std::move(columns)),
      m_now(now ? std::move(now) : [] { return Clock::now(); }), m_start(m_now()) {}

void TerminalFeedback::SetPosition(int position) {
    // The rate counts from where the work starts, not from the checks
    // before it.
    if (position == 0 && m_done == 0)
        m_start = m_now();
    // Draws nothing itself: Draw falls back on this position for the percentage while the total is
    // 0.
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

// The percentage and the time left then go by segments, and bytes serves the rate alone: 3 of 12
// segments show as 25 percent, whatever their sizes.
void TerminalFeedback::SegmentsDone(std::uint64_t done, std::uint64_t count, std::uint64_t bytes) {
    m_counted = Counted::Segments;
    m_done = done;
    m_total = count;
    m_bytes = bytes;
    Draw(false);
}

// Only kept here: ShowMessage prints the cause after its own text, and uses the path to find the
// name within that text.
void TerminalFeedback::Refusing(const std::string& path, const Cause& cause) {
    m_refusal.emplace(path, cause);
}

void TerminalFeedback::NotEnoughRoom(const std::string&, std::uint64_t needed,
                                     std::uint64_t available) {
    m_room.emplace(needed, available);
}

void TerminalFeedback::ShowMessage(MessageKind kind, const std::string& text) {
    if (kind == MessageKind::Information) {
        EndProgressLine();
        if (!m_quiet)
            m_out << ShownText(text) << '\n' << std::flush;
        // Returns with any kept refusal or shortfall still in place, for the error message that
        // they belong to.
        return;
    }
    // The file refused is the one name that the text may hold.
    ReportError(m_refusal ? ShownText(text, m_refusal->first) : text);
    if (m_room) {
        ReportError(ShortfallText(
            RoomShortfall{.needed = m_room->first, .available = m_room->second}, "file", nullptr));
        // Emptied once printed, as the refusal is below, or a later, unrelated error would repeat
        // it.
        m_room.reset();
    }
    if (m_refusal) {
        ReportReason(m_refusal->first, m_refusal->second);
        m_refusal.reset();
    }
}

// Prints nothing for an unknown cause, so callers need not check first. An empty path gives the
// cause without a name before it.
void TerminalFeedback::ReportReason(const std::string& path, const Cause& cause) {
    if (!cause.IsKnown())
        return;
    std::string line;
    if (!path.empty())
        line.append(QuotedName(path)).append(": ");
    line.append(cause.Text());
    ReportError(line);
}

void TerminalFeedback::ReportOtherNames(const std::string& path, std::uint64_t otherNames,
                                        bool replaced) {
    const bool one = otherNames == 1;
    std::string line =
        QuotedName(path) + " " + (replaced ? "had " : "has ") + std::to_string(otherNames) +
        (one ? " other name (a hard link), which keeps" : " other names (hard links), which keep") +
        " the old bytes: " +
        (replaced ? "the join gave this name a new file" : "a join gives this name a new file");
    Note(line);
}

void TerminalFeedback::NotGivenToOwner(const std::string& path, std::uint32_t owner) {
    Note(QuotedName(path) + " was not given to user " + std::to_string(owner) +
         ", the old file's owner, who could not read every segment: it is yours, "
         "for you alone");
}

void TerminalFeedback::RemovedLeftOver(const std::string& path) {
    Note("removed " + QuotedName(path) +
         ", a hidden copy that an earlier run left when it was ended");
}

void TerminalFeedback::FileMade(const std::string& path) {
    if (m_verbose)
        PrintLine("creating file " + QuotedName(path));
}

namespace {

const char* LostAs(bool damaged) {
    return damaged ? "damaged" : "missing";
}

} // namespace

void TerminalFeedback::SegmentRebuilt(const std::string& path, bool damaged) {
    Note(QuotedName(path) + " is " + LostAs(damaged) +
         ": its bytes were rebuilt from the recovery files into the joined file");
}

void TerminalFeedback::FileRebuilt(const std::string& path, bool damaged) {
    if (!m_quiet)
        PrintLine("rebuilt " + QuotedName(path) + " (" + LostAs(damaged) + ")");
}

// Goes through ReportError rather than Note, so that a lost file is reported even when quiet.
void TerminalFeedback::FileLost(const std::string& path, bool damaged, bool rebuildable) {
    ReportError(QuotedName(path) + " is " + LostAs(damaged) +
                (rebuildable ? ": it could be rebuilt" : ": it cannot be rebuilt"));
}

// Wipes the progress line instead of ending it, so that a run of result lines is not mixed with
// old progress figures; the next draw starts the line anew below them.
void TerminalFeedback::PrintLine(std::string_view text) {
    ClearProgressLine();
    m_out << text << '\n' << std::flush;
}

void TerminalFeedback::Note(std::string_view text) {
    if (!m_quiet)
        ReportError(std::string("note: ").append(text));
}

void TerminalFeedback::ReportListLeftAside(const std::string& listPath) {
    Note(QuotedName(listPath) + " is not a checksum list of this set (" +
         texts::kNamesNoFileOfTheSet + "): left aside");
}

// The file's name is passed along so that it is found whole in the message, even with blanks or
// quotes in it. ReportError runs ShownText once more, which leaves the text as it is, since its
// odd bytes are escaped by then.
void TerminalFeedback::ReportFailure(std::string_view message, std::string_view file) {
    ReportError(ShownText(WithFullStop(message), file));
}

void TerminalFeedback::ReportFailure(const Failure& failure) {
    std::string_view message = failure.Message();
    const Cause& cause = failure.Why();
    if (cause.IsKnown()) {
        const std::string reason = " " + cause.Text();
        // ReportReason gives the cause on a line of its own, so a message that ends with the same
        // words loses them here and the user reads them once.
        if (message.ends_with(reason))
            message.remove_suffix(reason.size());
    }
    ReportFailure(message, failure.File());
    ReportReason(failure.File(), cause);
}

// Ends the progress line first, with its last figures left on screen, so that the error starts on
// a fresh row. Names already quoted by the caller pass through ShownText unchanged.
void TerminalFeedback::ReportError(std::string_view text) {
    EndProgressLine();
    std::string line(kPrefix);
    line += ShownText(text);
    line += '\n';
    m_err << line << std::flush;
}

void TerminalFeedback::Draw(bool force) {
    if (!m_progress)
        return;
    const auto now = m_now();
    // m_drawn lets the first draw through, when there is no earlier time to compare with. A
    // skipped draw loses nothing: the figures are stored, and the next draw shows them.
    if (!force && m_drawn && now - m_lastDraw < kRedrawInterval)
        return;
    m_lastDraw = now;
    m_drawn = true;

    // The bar follows the bytes when they are known, since the position runs
    // ahead of the work by one step per segment.
    ProgressFigures figures;
    // Work beyond the total, as when a file grows while it is read, is held at 100 percent.
    figures.percent =
        m_total > 0 ? static_cast<int>(std::min<std::uint64_t>(m_done, m_total) * 100 / m_total)
                    : m_position;
    figures.done = m_done;
    figures.total = m_total;
    // Bytes done of none: a stream, or a file that reported no size.
    figures.totalKnown = m_counted != Counted::Bytes || m_total > 0 || m_done == 0;
    figures.counted = m_counted;
    const std::uint64_t bytes = m_counted == Counted::Bytes ? m_done : m_bytes;
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    // Within the first 0.05 seconds the rate is given as 0, since dividing by almost no time would
    // give a huge figure or fail at zero.
    figures.bytesPerSecond = seconds > 0.05 ? static_cast<double>(bytes) / seconds : 0;
    // The first moments' rate swings widely (a disk that spins up, a cache
    // that fills): the time left waits until it has a second or a few
    // percent of the work to go by.
    const bool steady =
        seconds >= kSteadyAfterSeconds || m_done * 100 >= m_total * kSteadyAfterPercent;
    // Takes the rest to go at the average pace so far: 250 of 1000 done in 5 seconds gives 750 * 5
    // / 250, so 15 seconds left. The bounds on m_done avoid a division by zero and an unsigned
    // difference that wraps round.
    if (steady && seconds > 0.05 && m_done > 0 && m_done < m_total)
        figures.secondsLeft = static_cast<double>(m_total - m_done) * seconds / m_done;

    const int columns = m_columns ? m_columns() : kUnknownColumns;
    std::string line(1, '\r');
    line += ProgressLine(figures, columns);
    // Leaves out the carriage return, which takes no column.
    const std::size_t length = line.size() - 1;
    // Blanks erase what a longer earlier line left, no further than a line
    // of this width reaches.
    const std::size_t erased =
        std::min(m_lineLength, static_cast<std::size_t>(std::max(columns - 1, 0)));
    // After a line of 60, a new one of 52 gets 8 blanks on a terminal of 80 columns. Were the
    // window now 50 wide, erased would be 49 and no blanks would follow, as they could wrap onto
    // the next row.
    if (length < erased)
        line.append(erased - length, ' ');
    // Counted without the blanks, as those places are empty now and need no erasing next time.
    m_lineLength = length;
    m_lineShown = true;
    *m_progress << line << std::flush;
}

// Leaves the row empty with the cursor at its start, and does nothing when no line is shown, so it
// may be called at any time. The time of the last draw stays, so the next one still waits its
// turn.
void TerminalFeedback::ClearProgressLine() {
    if (!m_lineShown)
        return;
    std::string blank(1, '\r');
    blank.append(m_lineLength, ' ');
    blank += '\r';
    *m_progress << blank << std::flush;
    m_lineShown = false;
    m_lineLength = 0;
}

void TerminalFeedback::EndProgressLine() {
    if (!m_lineShown)
        return;
    // Forced, because the latest figures may have been held back by the interval, and this line
    // stays on screen for good. A shown line implies a progress stream, so the write below needs
    // no check.
    Draw(true);
    *m_progress << '\n' << std::flush;
    m_lineShown = false;
    m_lineLength = 0;
}

} // namespace partwright::cli
