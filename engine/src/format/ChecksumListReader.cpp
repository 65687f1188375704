/*
 * Reads a checksum list in pieces and checks that its lines name a set's files in order: the
 * segments from 1 up, any recovery files from 1 up, then the main file. Next gets a line from
 * ReadLine and hands it to Classify, which passes over lines that name no file of the set and
 * judges the others by the counts so far. The first damage is kept and ends the reading. An
 * accepted line's digest stays in m_digest only until the next one, so callers take it between
 * calls of Next. ReadChecksumList runs a reader to its end and gathers the results.
 */
#include "format/ChecksumListReader.h"

#include "files/ReadSome.h"

#include <partwright/ChecksumListName.h>
#include <partwright/Failure.h>
#include <partwright/SetNames.h>
#include <partwright/TextRules.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace partwright {

namespace {

// A line that names a file of the set is a digest, a few bytes and a file
// name (at most 255 bytes on Linux, twice that escaped); a longer line names
// none, whatever it holds, and only its end is looked for.
constexpr std::size_t kLongestLine = 4096;
constexpr std::size_t kReadPiece = 16 * 1024;

} // namespace

ChecksumListReader::ChecksumListReader(int fd, std::string_view setName,
                                       std::optional<std::int32_t> count)
    : m_fd(fd), m_setName(setName) {
    // A negative count becomes 0: no segment is due, and the main file comes first. Without a
    // count, m_count stays empty and any number of segments is accepted.
    if (count)
        m_count = std::max<std::int64_t>(*count, 0);
    m_piece.reserve(kReadPiece);
    m_line.reserve(256);
}

ChecksumListReader::Line ChecksumListReader::Damaged(ChecksumListDamage damage) {
    m_damage = std::move(damage);
    return Line::Damaged;
}

// The name due after the segments read so far: with a count of 3, segment 3's after two segments
// and the main file's after three.
std::string ChecksumListReader::ExpectedName() const {
    if (m_count && m_segments >= *m_count)
        return MainFileName(m_setName);
    return SegmentFileName(m_setName, static_cast<std::int32_t>(m_segments + 1));
}

void ChecksumListReader::PassOver() {
    // 0 stands for none yet: ReadLine counts a line before it returns it, so no line has that
    // number.
    if (m_firstPassedOver == 0)
        m_firstPassedOver = m_lineNumber;
}

ChecksumListReader::Got ChecksumListReader::ReadLine() {
    m_line.clear();
    m_lineTooLong = false;
    for (;;) {
        if (m_pieceStart == m_piece.size()) {
            if (m_atEnd)
                break;
            m_piece.resize(kReadPiece);
            const ssize_t got = ReadSome(m_fd, m_piece.data(), m_piece.size());
            if (got < 0) {
                m_piece.clear();
                Damaged(ChecksumListDamage::Unreadable(Cause::System(errno)));
                return Got::Damaged;
            }
            m_piece.resize(static_cast<std::size_t>(got));
            m_pieceStart = 0;
            // At the end of the file the piece is left empty, so the next turn comes back to the
            // test above and leaves the loop.
            m_atEnd = got == 0;
            continue;
        }
        const char* begin = m_piece.data() + m_pieceStart;
        const std::size_t left = m_piece.size() - m_pieceStart;
        const void* lineEnd = std::memchr(begin, '\n', left);
        const std::size_t take =
            lineEnd ? static_cast<std::size_t>(static_cast<const char*>(lineEnd) - begin) : left;
        // The flag holds for the rest of the line: with 4000 bytes kept and 200 refused, a later
        // part of 50 would fit again and be joined to the wrong bytes.
        if (m_line.size() + take > kLongestLine)
            m_lineTooLong = true;
        if (!m_lineTooLong)
            m_line.append(begin, take);
        m_pieceStart += take;
        if (lineEnd) {
            ++m_pieceStart;
            ++m_lineNumber;
            return Got::Line;
        }
    }
    // The flag is asked too, because a last line that was too long may have left m_line empty and
    // still has to be counted.
    if (m_line.empty() && !m_lineTooLong)
        return Got::End;
    // A last line without its line end, as sha256sum takes it.
    ++m_lineNumber;
    return Got::Line;
}

ChecksumListReader::Line ChecksumListReader::Next() {
    // Damage is final: a further call gives the same answer and reads nothing.
    if (m_damage)
        return Line::Damaged;
    for (;;) {
        switch (ReadLine()) {
        case Got::Damaged:
            return Line::Damaged;
        case Got::End:
            // Only a list that names the set can end early. One that names none of its files, or
            // lacks just the main file's line, gives End, and the caller has to tell these apart.
            if (m_namesTheSet && !m_mainFileSeen && m_count && m_segments < *m_count)
                return Damaged(ChecksumListDamage::EndsEarly(m_segments, *m_count));
            return Line::End;
        case Got::Line:
            break;
        }
        if (const auto line = Classify())
            return *line;
    }
}

std::optional<ChecksumListReader::Line> ChecksumListReader::Classify() {
    std::string_view text = m_line;
    if (text.ends_with('\r'))
        text.remove_suffix(1);
    const auto listed = m_lineTooLong ? std::nullopt : m_syntax.Read(text);
    std::string_view name = listed ? std::string_view(listed->name) : std::string_view();
    // "./name" is the file in the list's own folder too.
    while (name.starts_with("./"))
        name.remove_prefix(2);
    // 0 means that the name is not of that kind, so the tests below need no optional.
    const std::int64_t number = listed ? SegmentNumberIn(name, m_setName).value_or(0) : 0;
    const std::int64_t recovery =
        listed && number == 0 ? RecoveryNumberIn(name, m_setName).value_or(0) : 0;
    const bool mainFile = listed && name == MainFileName(m_setName);
    if (number == 0 && recovery == 0 && !mainFile) {
        PassOver();
        return std::nullopt;
    }
    // Set before the order is checked, so that a list with its lines out of order still counts as
    // naming the set.
    m_namesTheSet = true;
    if (m_mainFileSeen)
        return Damaged(ChecksumListDamage::FollowsMainFile(m_lineNumber));
    if (recovery > 0)
        return ClassifyRecovery(recovery, listed->digest);
    if (number > 0 && m_recoveryFiles > 0)
        return Damaged(ChecksumListDamage::SegmentAfterRecovery(m_lineNumber));

    // Without a count a further segment is always due. With three segments read and more due, 4 is
    // accepted, 2 is a repeat and 6 is out of place.
    const bool segmentDue = !m_count || m_segments < *m_count;
    if (segmentDue && number == m_segments + 1) {
        ++m_segments;
        m_digest = listed->digest;
        return Line::Segment;
    }
    if (mainFile) {
        if (segmentDue && m_count)
            return Damaged(ChecksumListDamage::EndsEarly(m_segments, *m_count));
        m_mainFileSeen = true;
        m_digest = listed->digest;
        return Line::MainFile;
    }
    // Only the very next number counts as listing more: with a count of 3, segment 4 does, while
    // segment 5 is out of place where the main file belongs.
    if (!segmentDue && number == m_segments + 1)
        return Damaged(ChecksumListDamage::ListsMore(*m_count));
    if (number <= m_segments)
        return Damaged(ChecksumListDamage::SegmentTwice(m_lineNumber, number));
    return Damaged(ChecksumListDamage::OutOfPlace(m_lineNumber, std::string(name), ExpectedName()));
}

// The recovery files' lines come after every segment's, in turn.
ChecksumListReader::Line ChecksumListReader::ClassifyRecovery(std::int64_t number,
                                                              const Digest& digest) {
    // Without a count the first recovery line closes the segments, since Classify refuses a
    // segment after it.
    if (m_count && m_segments < *m_count)
        return Damaged(
            ChecksumListDamage::RecoveryOutOfPlace(m_lineNumber, number, ExpectedName()));
    // With two recovery files read, 3 is accepted, 1 is a repeat and 4 is out of place.
    if (number <= m_recoveryFiles)
        return Damaged(ChecksumListDamage::RecoveryTwice(m_lineNumber, number));
    if (number != m_recoveryFiles + 1)
        return Damaged(ChecksumListDamage::RecoveryOutOfPlace(
            m_lineNumber, number,
            RecoveryFileName(m_setName, static_cast<std::int32_t>(m_recoveryFiles + 1))));
    ++m_recoveryFiles;
    m_digest = digest;
    return Line::Recovery;
}

ListReading ReadChecksumList(int fd, std::string_view setName, std::optional<std::int32_t> count) {
    ChecksumListReader reader(fd, setName, count);
    ListReading reading;
    for (bool done = false; !done;) {
        switch (reader.Next()) {
        case ChecksumListReader::Line::Segment:
        case ChecksumListReader::Line::Recovery:
            break;
        case ChecksumListReader::Line::MainFile:
            // Stays set when damage follows, such as a line after the main file's, so callers look
            // at damage first.
            reading.mainFile = reader.LineDigest();
            break;
        case ChecksumListReader::Line::End:
            done = true;
            break;
        case ChecksumListReader::Line::Damaged:
            reading.damage = reader.Damage();
            done = true;
            break;
        }
    }
    // Filled in for a damaged list too, as far as it was read.
    reading.namesTheSet = reader.NamesTheSet();
    reading.recoveryFiles = reader.RecoveryFilesRead();
    reading.firstPassedOver = reader.FirstPassedOver();
    return reading;
}

std::optional<ChecksumListDamage> DamageOfChecksumList(int fd, std::string_view setName,
                                                       std::optional<std::int32_t> count) {
    const ListReading reading = ReadChecksumList(fd, setName, count);
    // A list with none of the set's names reads to its end without damage, so it is turned into
    // damage here.
    if (!reading.damage && !reading.namesTheSet)
        return ChecksumListDamage::NamesNoFileOfTheSet();
    return reading.damage;
}

} // namespace partwright
