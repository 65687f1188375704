#pragma once

#include "format/ChecksumLineSyntax.h"
#include "sha256/Sha256.h"

#include <partwright/ChecksumListDamage.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace partwright {

// Reads a checksum list of one set line by line in bounded memory, whatever
// the file holds, taking every line as sha256sum -c takes it (CRLF line
// ends, binary mode, tagged lines; see ChecksumLineSyntax). The lines that
// name the set's files must be what a list of the set holds: one for segment
// 1, 2, ... in turn, then one for each recovery file 1, 2, ... in turn, if
// any, then, if any, one for the main file. Lines that name
// no file of the set (comments, other files, what sha256sum would warn of)
// are passed over.
class ChecksumListReader {
public:
    enum class Line { Segment, Recovery, MainFile, End, Damaged };

    // fd: the list, read from its offset; setName: the file-name part of the
    // set's base path; count: the main file's segment count (0 or less: no
    // segments), or nullopt where any count will do.
    ChecksumListReader(int fd, std::string_view setName, std::optional<std::int32_t> count);

    // The next line that names a file of the set. After Segment, LineDigest()
    // is that segment's, and SegmentsRead() its number; after Recovery, the
    // recovery file's, and RecoveryFilesRead() its number; after Damaged,
    // Damage() says what is wrong (line 3 names segment 1 a second time),
    // and every later call gives Damaged again. End: the list holds no more;
    // where it named no file of the set at all (NamesTheSet()), it is not
    // this set's list.
    Line Next();

    const Digest& LineDigest() const { return m_digest; }
    std::int64_t SegmentsRead() const { return m_segments; }
    std::int64_t RecoveryFilesRead() const { return m_recoveryFiles; }
    // After Damaged: what is wrong.
    const std::optional<ChecksumListDamage>& Damage() const { return m_damage; }
    bool NamesTheSet() const { return m_namesTheSet; }
    bool MainFileSeen() const { return m_mainFileSeen; }
    // The first line passed over, 0 for none.
    std::int64_t FirstPassedOver() const { return m_firstPassedOver; }

private:
    enum class Got { Line, End, Damaged };

    Got ReadLine();
    std::optional<Line> Classify();
    Line ClassifyRecovery(std::int64_t number, const Digest& digest);
    Line Damaged(ChecksumListDamage damage);
    std::string ExpectedName() const;
    void PassOver();

    int m_fd;
    std::string m_setName;
    std::optional<std::int64_t> m_count;
    ChecksumLineSyntax m_syntax;
    std::string m_piece;          // read from the file, not yet taken
    std::size_t m_pieceStart = 0; // where the untaken bytes begin
    bool m_atEnd = false;
    std::string m_line;         // the line being classified, without its line end
    bool m_lineTooLong = false; // m_line holds only its start
    std::int64_t m_lineNumber = 0;
    std::int64_t m_segments = 0;
    std::int64_t m_recoveryFiles = 0;
    bool m_mainFileSeen = false;
    bool m_namesTheSet = false;
    std::int64_t m_firstPassedOver = 0;
    Digest m_digest{};
    std::optional<ChecksumListDamage> m_damage;
};

// A whole list read once.
struct ListReading {
    // Some line names a file of the set: it is the set's list (else it is
    // not, and a join goes on as without one).
    bool namesTheSet = false;
    // What is wrong with it, where it is the set's list or cannot be read;
    // none when it is usable.
    std::optional<ChecksumListDamage> damage;
    std::optional<Digest> mainFile;   // its line for the main file, if any
    std::int64_t recoveryFiles = 0;   // the recovery files it lists
    std::int64_t firstPassedOver = 0; // the first line that names none of the set's files
};

// Reads the whole list open at fd, of the set named setName (with count
// segments, when count is given).
ListReading ReadChecksumList(int fd, std::string_view setName, std::optional<std::int32_t> count);

// What is wrong with that reading, for the set's list: also where it names
// no file of the set (NamesNoFileOfTheSet).
std::optional<ChecksumListDamage> DamageOfChecksumList(int fd, std::string_view setName,
                                                       std::optional<std::int32_t> count);

} // namespace partwright
