/*
 * Turns one inspection of a set into a listing and an exit status. CheckMainFile hands a
 * CheckListing to LookAtRepair, which reports to it; the listing prints what it is told, keeps the
 * tallies and holds back only runs of missing segments. After the inspection the last run is
 * written out, the recovery files are listed from the outlook, and the tallies choose the closing
 * lines and the status. Listing and progress may share a terminal, so the progress line is cleared
 * before a segment's line is written.
 */
#include "Check.h"

#include "CheckRecovery.h"
#include "NotAMainFile.h"
#include "ShownNames.h"
#include "TerminalFeedback.h"

#include <partwright/MainFile.h>
#include <partwright/Repair.h>
#include <partwright/Messages.h>
#include <partwright/SetInspection.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <ostream>

namespace partwright::cli {

namespace {

// A run of more missing segments than this is shown on one line, so that a
// count line of 2147483647 does not print two thousand million lines.
constexpr std::int64_t kListedMissingRun = 10;

std::string Bytes(std::int64_t size) {
    return std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

// The words after a segment's path.
std::string Describe(const SegmentFound& segment) {
    switch (segment.state) {
    case SegmentState::Present:
        // The list's word outweighs a size judged against a segment 1 that
        // is itself damaged.
        if (segment.checksum == ChecksumState::Matches)
            return "ok";
        // Tested before the checksum because it says more: 900 bytes against a first segment of
        // 1000 gives "damaged (900 bytes where segment 1 holds 1000)".
        if (segment.sizeState == SizeState::UnlikeSegment1)
            return "damaged (" + Bytes(segment.size) + " where segment 1 holds " +
                   std::to_string(segment.firstSize) + ")";
        if (segment.sizeState == SizeState::Empty)
            return "damaged (" + Bytes(segment.size) + ")";
        if (segment.checksum == ChecksumState::Differs)
            return "damaged (" + Bytes(segment.size) + ")";
        // Neither the size nor a checksum speaks against the segment, and no checksum vouches for
        // it: only its size is shown.
        return Bytes(segment.size);
    case SegmentState::InUse:
        return "in use by another process";
    case SegmentState::Unreadable:
        break;
    }
    // A folder standing at the segment's path gets words of its own instead of the system's text.
    if (segment.cause.Is(EISDIR))
        return "missing (not a regular file)";
    std::string word = segment.cause.Text();
    // The system's text goes inside brackets, so "Permission denied" becomes "missing (permission
    // denied)". front() needs a text that is not empty, and tolower() a value that is not
    // negative, hence the cast.
    if (!word.empty())
        word.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(word.front())));
    return "missing (" + word + ")";
}

// Prints each segment as the inspection finds it; runs of missing segments
// that come one by one are gathered, to be shown like one found whole.
// quiet: only the segments that are not fine, and what is wrong.
class CheckListing : public SetReport {
public:
    CheckListing(std::ostream& out, TerminalFeedback& feedback, bool quiet)
        : m_out(out), m_feedback(feedback), m_quiet(quiet) {}

    // Has to come before the segments: the path names the missing ones and the count is the total
    // for progress. A negative count is held at 0, since the unsigned cast would make it huge.
    void MainFile(const MainFileContents& contents) override {
        m_recreatedPath = contents.recreatedPath;
        m_count = static_cast<std::uint64_t>(std::max(contents.segmentCount, 0));
        m_feedback.SetPosition(0); // the work's clock starts here
        if (m_quiet)
            return;
        m_out << "Recreated file: " << ShownName(contents.recreatedPath) << '\n';
        m_out << "Segments: " << contents.segmentCount << '\n';
    }

    void RecreatedFileHasOtherNames(const std::string& path, std::uint64_t otherNames) override {
        // What the listing still holds goes out before the feedback speaks, so that the two keep
        // their order on a shared terminal.
        m_out << std::flush;
        m_feedback.ReportOtherNames(path, otherNames, false);
    }

    void RemovedLeftOver(const std::string& path) override {
        m_out << std::flush;
        m_feedback.RemovedLeftOver(path);
    }

    void ChecksumList(const std::string& listPath,
                      const std::optional<ChecksumListDamage>& damage) override {
        if (damage) {
            m_out << std::flush;
            m_feedback.ReportError(damage->Text(listPath));
            m_listDamaged = true;
        } else if (!m_quiet) {
            m_out << "Checksum list: " << ShownName(listPath) << '\n';
        }
        m_listUsable = !damage;
    }

    void ChecksumListLeftAside(const std::string& listPath) override {
        m_out << std::flush;
        m_feedback.ReportListLeftAside(listPath);
    }

    void MainFileChecked(const std::string& mainFilePath, ChecksumState state) override {
        // A gathered run is printed first, or its lines would come after this later one.
        EndMissingRun();
        m_mainFileDamaged = state == ChecksumState::Differs;
        if (m_mainFileDamaged || !m_quiet) {
            BeforeLine();
            m_out << "main file  " << ShownName(mainFilePath) << "  "
                  << (m_mainFileDamaged ? "damaged" : "ok") << '\n';
            AfterLine();
        }
    }

    void Segment(const SegmentFound& segment) override {
        EndMissingRun();
        // A matching checksum is enough whatever the size; without a checksum the size must fit. A
        // checksum that differs is never fine.
        const bool fine = segment.state == SegmentState::Present &&
                          (segment.checksum == ChecksumState::Matches ||
                           (segment.checksum == ChecksumState::NotChecked &&
                            segment.sizeState == SizeState::Fits));
        if (!fine || !m_quiet) {
            BeforeLine();
            m_out << segment.number << "  " << ShownName(segment.path) << "  " << Describe(segment)
                  << '\n';
            AfterLine();
        }
        // Added before Looked(), so that the progress drawn there includes this segment's bytes.
        if (segment.state == SegmentState::Present)
            m_bytes += static_cast<std::uint64_t>(segment.size);
        Looked(segment.number);
        // A segment enters one tally at most. An unreadable one counts as missing, in keeping with
        // the word Describe() gives it.
        if (segment.state == SegmentState::InUse)
            ++m_inUse;
        else if (segment.state != SegmentState::Present)
            ++m_missing;
        else if (!fine)
            ++m_damaged;
    }

    // Joins a range to the run when it follows on directly: 3 to 3, then 4 to 9 gives one run of 3
    // to 9, while 12 to 12 after that prints the run and starts another.
    void Missing(std::int32_t first, std::int32_t last) override {
        if (m_runLast + 1 != first)
            EndMissingRun();
        if (m_runFirst == 0)
            m_runFirst = first;
        m_runLast = last;
        Looked(last);
    }

    // Prints and counts the gathered run, then empties it; without one it does nothing. The run is
    // not in m_missing until this is called.
    void EndMissingRun() {
        if (m_runFirst == 0)
            return;
        // Both ends belong to the run: 3 to 12 is 10 segments and gets 10 lines, 3 to 13 is 11 and
        // gets one.
        const std::int64_t length = m_runLast - m_runFirst + 1;
        m_missing += length;
        BeforeLine();
        if (length > kListedMissingRun) {
            m_out << m_runFirst << " to " << m_runLast << "  missing (" << length << " segments)\n";
        } else {
            // The 64-bit counter can step past a last segment of 2147483647, where a 32-bit one
            // would overflow.
            for (std::int64_t k = m_runFirst; k <= m_runLast; ++k)
                m_out << k << "  "
                      << ShownName(SegmentFileName(m_recreatedPath, static_cast<std::int32_t>(k)))
                      << "  missing\n";
        }
        AfterLine();
        m_runFirst = m_runLast = 0;
    }

    // The cast loses nothing, as m_count was taken from an int that is not negative.
    std::int32_t Count() const { return static_cast<std::int32_t>(m_count); }
    std::int64_t MissingCount() const { return m_missing; }
    std::int64_t InUseCount() const { return m_inUse; }
    std::int64_t DamagedCount() const { return m_damaged; }
    bool ListUsable() const { return m_listUsable; }
    bool ListDamaged() const { return m_listDamaged; }
    bool MainFileDamaged() const { return m_mainFileDamaged; }
    bool Quiet() const { return m_quiet; }

private:
    // A progress line on the terminal goes before a line of the listing, and
    // the line goes out before the progress line is drawn again.
    void BeforeLine() { m_feedback.ClearProgressLine(); }
    void AfterLine() {
        if (m_feedback.ShowsProgress())
            m_out << std::flush;
    }
    // Progress goes by the segment's number, so missing segments count as looked at although they
    // add no bytes.
    void Looked(std::int32_t number) {
        m_feedback.SegmentsDone(static_cast<std::uint64_t>(number), m_count, m_bytes);
    }

    std::ostream& m_out;
    TerminalFeedback& m_feedback;
    bool m_quiet;
    // This and m_listDamaged both stay false when no list is reported, which tells a set without a
    // list from one whose list is damaged.
    bool m_listUsable = false;
    bool m_listDamaged = false;
    bool m_mainFileDamaged = false;
    std::int64_t m_damaged = 0;
    std::string m_recreatedPath;
    std::int64_t m_runFirst = 0; // 0: no run is being gathered
    std::int64_t m_runLast = 0;
    std::int64_t m_missing = 0;
    std::int64_t m_inUse = 0;
    std::uint64_t m_count = 0; // segments in the set
    std::uint64_t m_bytes = 0; // of the segments present so far
};

} // namespace

int CheckMainFile(const std::string& mainFilePath, const std::string& codePage, std::ostream& out,
                  TerminalFeedback& feedback, bool quiet) {
    CheckListing listing(out, feedback, quiet);
    const auto outlook = LookAtRepair(mainFilePath, &listing, nullptr, codePage);
    if (!outlook) {
        feedback.ReportError(texts::kCorrupted);
        ReportIfNotAMainFile(mainFilePath, feedback);
        return 1;
    }
    // A run that reaches the last segment has no later report to end it. This must come before the
    // tallies are read, or those segments would be neither listed nor counted.
    listing.EndMissingRun();
    feedback.ClearProgressLine();
    ListLostRecoveryFiles(out, *outlook);
    const std::int32_t count = listing.Count();
    const bool withRecovery = outlook->recoveryFiles > 0;
    // The last line says why the status is what it is.
    const bool segmentsFine =
        listing.MissingCount() == 0 && listing.InUseCount() == 0 && listing.DamagedCount() == 0;
    // A lost recovery file is enough for status 1, even when each segment is fine.
    if (segmentsFine && !listing.ListDamaged() && !listing.MainFileDamaged() &&
        RecoveryFilesWhole(*outlook)) {
        // Without a usable list only presence was checked, so the line claims no match.
        if (!quiet)
            out << (!listing.ListUsable() ? "All segments are present.\n"
                    : withRecovery ? "All segments and recovery files match the checksum list.\n"
                                   : "All segments match the checksum list.\n");
        out << std::flush;
        return 0;
    }
    if (listing.DamagedCount() > 0)
        out << listing.DamagedCount() << " of " << count << " segments damaged.\n";
    if (listing.MissingCount() > 0)
        out << listing.MissingCount() << " of " << count << " segments missing.\n";
    if (listing.InUseCount() > 0)
        out << listing.InUseCount() << " of " << count << " segments in use by another process.\n";
    if (listing.MainFileDamaged())
        out << "The main file does not match the checksum list.\n";
    if (listing.ListDamaged())
        out << (segmentsFine ? "All segments are present, but the checksum list is damaged.\n"
                             : "The checksum list is damaged.\n");
    // A set without recovery files gets no word about repair.
    if (withRecovery)
        SayWhetherRepairable(out, *outlook);
    out << std::flush;
    return 1;
}

} // namespace partwright::cli
