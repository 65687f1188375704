#pragma once

#include "ProgressLine.h"

#include <partwright/Failure.h>
#include <partwright/Feedback.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace partwright::cli {

// The operations' progress bar and message boxes on a terminal: Information
// texts go to out, Error texts and failures to err, and the progress line,
// when there is a stream for it, is redrawn in place a few times a second.
class TerminalFeedback : public Feedback {
public:
    using Clock = std::chrono::steady_clock;

    // progress may be null (no progress line); quiet drops Information texts;
    // columns gives the terminal's width at each drawing (80 when empty);
    // now the time (the steady clock's when empty).
    TerminalFeedback(std::ostream& out, std::ostream& err, std::ostream* progress, bool quiet,
                     std::function<int()> columns = {},
                     std::function<Clock::time_point()> now = {});

    // verbose: name each file made, "creating file 'x.1.fss'", on out.
    void SetVerbose(bool verbose) { m_verbose = verbose; }

    int Position() const override { return m_position; }
    void SetPosition(int position) override;
    void RepaintNow() override;
    void ShowMessage(MessageKind kind, const std::string& text) override;
    void BytesDone(std::uint64_t done, std::uint64_t total) override;
    // A check's progress: done of count segments looked at, and the bytes
    // read of them, for the rate.
    void SegmentsDone(std::uint64_t done, std::uint64_t count, std::uint64_t bytes);
    bool ShowsProgress() const { return m_progress != nullptr; }
    // Kept for the Error text that follows, which it then explains.
    void Refusing(const std::string& path, const Cause& cause) override;
    // Kept as well: the figures follow the Error text, before its reason.
    void NotEnoughRoom(const std::string& path, std::uint64_t needed,
                       std::uint64_t available) override;

    // A failure that the operation did not handle, shown with the general
    // failure report's full-stop rule; file is the one it concerns, if any.
    void ReportFailure(std::string_view message, std::string_view file = {});
    // The same for a failure that may know its file and cause: they go on
    // the line under it, and its text loses the reason at its end that
    // would say the same again.
    void ReportFailure(const Failure& failure);
    // A note on standard error that the file at path has more names (hard
    // links) that keep the old bytes when a join replaces it: replaced says
    // that the join did, else that a join would.
    void ReportOtherNames(const std::string& path, std::uint64_t otherNames, bool replaced);
    void ReplacedFileHadOtherNames(const std::string& path, std::uint64_t otherNames) override {
        ReportOtherNames(path, otherNames, true);
    }
    // A note that the new file at path stayed ours, since owner, the old
    // file's owner, could not read every segment.
    void NotGivenToOwner(const std::string& path, std::uint32_t owner) override;
    void FileMade(const std::string& path) override;
    // A note that a join wrote the segment at path rebuilt.
    void SegmentRebuilt(const std::string& path, bool damaged) override;
    // A line on out for each file that a repair rebuilt.
    void FileRebuilt(const std::string& path, bool damaged) override;
    // An error line for each file lost, before a repair's refusal.
    void FileLost(const std::string& path, bool damaged, bool rebuildable) override;
    // A note that the hidden copy at path, left by an earlier run that was
    // ended, was removed.
    void RemovedLeftOver(const std::string& path) override;
    // A note on standard error, "note: " and text: what a run tells beside
    // its result, which quiet silences with the other texts that are no error.
    void Note(std::string_view text);
    // A note on standard error that the file at listPath, of the checksum
    // list's name, is not this set's list and was left aside.
    void ReportListLeftAside(const std::string& listPath);
    void ChecksumListLeftAside(const std::string& listPath) override {
        ReportListLeftAside(listPath);
    }
    // An error line: the text unchanged, but for a name in it that could
    // drive the terminal (ShownText).
    void ReportError(std::string_view text);
    // The line under an error that names the file and the reason, as the
    // tools around us do: "'no-such.bin': No such file or directory". Only
    // the reason where no file is known; nothing where no reason is.
    void ReportReason(const std::string& path, const Cause& cause);
    // Blanks out the progress line, when one is shown, and leaves the
    // cursor at its start, as a program that is stopped leaves its terminal.
    void ClearProgressLine();

private:
    void Draw(bool force);
    // A line on out while the progress line may stand on the same
    // terminal: the progress line goes until the next drawing.
    void PrintLine(std::string_view text);
    // Leaves the progress line with its latest figures, so that a message
    // starts on a line of its own.
    void EndProgressLine();

    std::ostream& m_out;
    std::ostream& m_err;
    std::ostream* m_progress;
    bool m_quiet;
    bool m_verbose = false;
    std::function<int()> m_columns;
    std::function<Clock::time_point()> m_now;
    int m_position = 0;
    std::uint64_t m_done = 0;
    std::uint64_t m_total = 0;
    Counted m_counted = Counted::Bytes; // what m_done and m_total count
    std::uint64_t m_bytes = 0;          // Segments: the bytes of those done
    Clock::time_point m_start;
    Clock::time_point m_lastDraw;
    std::optional<std::pair<std::string, Cause>> m_refusal;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> m_room; // needed, available
    bool m_lineShown = false;
    bool m_drawn = false; // since the start: the next drawing waits its turn
    std::size_t m_lineLength = 0;
};

} // namespace partwright::cli
