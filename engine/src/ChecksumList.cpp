#include "ChecksumList.h"

#include "NewFile.h"
#include "System.h"

#include <partwright/ChecksumList.h>
#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Paths.h>
#include <partwright/Text.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace partwright {

namespace {

// The blanks between digest and name: sha256sum's text mode.
constexpr std::string_view kSeparator = "  ";
constexpr std::size_t kDigestDigits = 64;
// A line of ours is the digest, the blanks and a file name (at most 255
// bytes on Linux); a longer line is no line of ours, whatever it holds.
constexpr std::size_t kLongestLine = 4096;
constexpr std::size_t kReadPiece = 16 * 1024;
// Lines waiting to be written: a few system calls for a large set.
constexpr std::size_t kHeldLines = 64 * 1024;
// A name shown in a problem text at most this long, and printable.
constexpr std::size_t kLongestShownName = 100;

std::string Segments(std::int64_t count) {
    return std::to_string(count) + (count == 1 ? " segment" : " segments");
}

std::string Quoted(std::string_view name) {
    const bool printable =
        name.size() <= kLongestShownName && std::none_of(name.begin(), name.end(), [](char c) {
            return static_cast<unsigned char>(c) < 32 || c == 127;
        });
    if (!printable)
        return "another file";
    // Appended, not added with operator+, which GCC 12 warns about wrongly at -O3.
    std::string quoted = "\"";
    quoted.append(name).append("\"");
    return quoted;
}

// The number of the segment of the set that name is, as a split names it;
// 0 when it is none.
std::int64_t SegmentNumber(std::string_view name, std::string_view setName) {
    constexpr std::string_view kSuffix = ".fss";
    if (name.size() <= setName.size() + 1 + kSuffix.size() || !name.starts_with(setName) ||
        name[setName.size()] != '.' || !name.ends_with(kSuffix))
        return 0;
    const auto number = ParseInteger(
        name.substr(setName.size() + 1, name.size() - setName.size() - 1 - kSuffix.size()));
    if (!number || *number < 1 || SegmentFileName(std::string(setName), *number) != name)
        return 0;
    return *number;
}

PendingFile CreateUnnamed(const Place& base, const std::string& path, mode_t mode) {
    PendingFile file = PendingFile::Create(base, ChecksumListName(base.Name()));
    if (!file.IsOpen())
        throw EFCreateError(path, file.Why());
    if (!KeepOnlyModeBits(file.Fd(), mode))
        throw EFCreateError(path, errno);
    return file;
}

} // namespace

std::string ChecksumListName(const std::string& basePath) {
    return basePath + ".sha256sums";
}

std::string ChecksumLine(const Digest& digest, std::string_view name) {
    std::string line = HexDigest(digest);
    line += kSeparator;
    line += name;
    line += '\n';
    return line;
}

ChecksumListReader::ChecksumListReader(int fd, std::string_view setName,
                                       std::optional<std::int32_t> count)
    : m_fd(fd), m_setName(setName) {
    if (count)
        m_count = std::max<std::int64_t>(*count, 0);
    m_piece.reserve(kReadPiece);
    m_line.reserve(256);
}

ChecksumListReader::Line ChecksumListReader::Damage(std::string problem) {
    m_problem = std::move(problem);
    return Line::Damaged;
}

std::string ChecksumListReader::LineText() const {
    return "line " + std::to_string(m_lineNumber);
}

std::string ChecksumListReader::ExpectedName() const {
    if (m_count && m_segments >= *m_count)
        return MainFileName(m_setName);
    return SegmentFileName(m_setName, static_cast<std::int32_t>(m_segments + 1));
}

ChecksumListReader::Got ChecksumListReader::ReadLine() {
    m_line.clear();
    for (;;) {
        if (m_pieceStart == m_piece.size()) {
            if (m_atEnd)
                break;
            m_piece.resize(kReadPiece);
            const ssize_t got = ReadSome(m_fd, m_piece.data(), m_piece.size());
            if (got < 0) {
                m_piece.clear();
                Damage("it cannot be read (" + SystemReason(errno) + ")");
                return Got::Damaged;
            }
            m_piece.resize(static_cast<std::size_t>(got));
            m_pieceStart = 0;
            m_atEnd = got == 0;
            continue;
        }
        const char* begin = m_piece.data() + m_pieceStart;
        const std::size_t left = m_piece.size() - m_pieceStart;
        const void* lineEnd = std::memchr(begin, '\n', left);
        const std::size_t take =
            lineEnd ? static_cast<std::size_t>(static_cast<const char*>(lineEnd) - begin) : left;
        if (m_line.size() + take > kLongestLine) {
            ++m_lineNumber;
            Damage(LineText() + " is longer than a checksum line can be");
            return Got::Damaged;
        }
        m_line.append(begin, take);
        m_pieceStart += take;
        if (lineEnd) {
            ++m_pieceStart;
            ++m_lineNumber;
            return Got::Line;
        }
    }
    if (m_line.empty())
        return Got::End;
    ++m_lineNumber;
    Damage("its last line has no line end");
    return Got::Damaged;
}

ChecksumListReader::Line ChecksumListReader::Next() {
    if (!m_problem.empty())
        return Line::Damaged;
    switch (ReadLine()) {
    case Got::Damaged:
        return Line::Damaged;
    case Got::End:
        if (m_mainFileSeen)
            return Line::End;
        if (m_lineNumber == 0)
            return Damage("it is empty");
        return Damage("it has no line for the main file");
    case Got::Line:
        break;
    }
    return Classify();
}

ChecksumListReader::Line ChecksumListReader::Classify() {
    const std::string_view line = m_line;
    if (m_mainFileSeen)
        return Damage(LineText() + " follows the main file's line");
    if (line.find('\0') != std::string_view::npos)
        return Damage(LineText() + " holds a NUL byte");
    if (line.find('\r') != std::string_view::npos)
        return Damage(LineText() + " holds a carriage return");
    const auto digest = ParseHexDigest(line.substr(0, kDigestDigits));
    if (!digest)
        return Damage(LineText() + " does not begin with 64 lower-case hexadecimal digits");
    if (line.substr(kDigestDigits, kSeparator.size()) != kSeparator)
        return Damage(LineText() + " has no two blanks after its checksum");
    const std::string_view name = line.substr(kDigestDigits + kSeparator.size());
    if (name.find('/') != std::string_view::npos || name == "." || name == "..")
        return Damage(LineText() + " names a file in another folder");

    const bool segmentDue = !m_count || m_segments < *m_count;
    if (segmentDue &&
        name == SegmentFileName(m_setName, static_cast<std::int32_t>(m_segments + 1))) {
        ++m_segments;
        m_digest = *digest;
        return Line::Segment;
    }
    if (name == MainFileName(m_setName)) {
        if (segmentDue && m_count)
            return Damage("it lists " + Segments(m_segments) + ", the main file " +
                          std::to_string(*m_count));
        m_mainFileSeen = true;
        m_digest = *digest;
        return Line::MainFile;
    }
    const std::int64_t number = SegmentNumber(name, m_setName);
    if (!segmentDue && number == m_segments + 1)
        return Damage("it lists more than the main file's " + Segments(*m_count));
    if (number >= 1 && number <= m_segments)
        return Damage(LineText() + " names segment " + std::to_string(number) + " a second time");
    return Damage(LineText() + " names " + Quoted(name) + " where \"" + ExpectedName() +
                  "\" belongs");
}

std::string ChecksumListProblem(int fd, std::string_view setName,
                                std::optional<std::int32_t> count) {
    ChecksumListReader reader(fd, setName, count);
    for (;;) {
        switch (reader.Next()) {
        case ChecksumListReader::Line::Segment:
        case ChecksumListReader::Line::MainFile:
            continue;
        case ChecksumListReader::Line::End:
            return {};
        case ChecksumListReader::Line::Damaged:
            return reader.Problem();
        }
    }
}

ChecksumListWriter::ChecksumListWriter(const std::string& basePath, mode_t mode)
    : m_basePath(basePath), m_path(ChecksumListName(basePath)), m_base(basePath),
      m_file(CreateUnnamed(m_base, m_path, mode)) {
    m_held.reserve(kHeldLines + kLongestLine);
}

void ChecksumListWriter::Add(const Digest& digest, const std::string& name) {
    m_held += ChecksumLine(digest, name);
    if (m_held.size() >= kHeldLines)
        WriteHeld();
}

void ChecksumListWriter::AddSegment(const Digest& digest) {
    ++m_segments;
    Add(digest,
        SegmentFileName(std::string(FileNamePart(m_basePath, kWriterDelimiters)), m_segments));
}

void ChecksumListWriter::AddMainFile(const Digest& digest) {
    Add(digest, MainFileName(std::string(FileNamePart(m_basePath, kWriterDelimiters))));
}

void ChecksumListWriter::WriteHeld() {
    if (!WriteAll(m_file.Fd(), m_held.data(), m_held.size()))
        throw EWriteError(Cause::System(errno));
    m_held.clear();
}

void ChecksumListWriter::Commit(bool durable) {
    WriteHeld();
    m_file.Commit(m_path, durable);
}

bool NoListCanBeThere(int errorNumber) {
    // A name too long for its folder is one that no list can have.
    return errorNumber == ENOENT || errorNumber == ENOTDIR || errorNumber == ENAMETOOLONG;
}

ListAtName LookAtList(const Place& list, std::string_view setName, std::string& problem) {
    struct stat status;
    if (RetryOnInterrupt([&] {
            return sys::System().statAt(list.Folder(), list.Name().c_str(), &status,
                                        AT_SYMLINK_NOFOLLOW);
        }) != 0) {
        if (NoListCanBeThere(errno))
            return ListAtName::None;
        problem = "it cannot be read (" + SystemReason(errno) + ")";
        return ListAtName::Foreign;
    }
    if (!S_ISREG(status.st_mode)) {
        problem = S_ISLNK(status.st_mode) ? "it is a symbolic link" : "it is not a regular file";
        return ListAtName::Foreign;
    }
    const OpenedFile opened = OpenForReading(list.Folder(), list.Name(), Sharing::Unlocked);
    if (!opened) {
        problem = "it cannot be read (" + opened.cause.Text() + ")";
        return ListAtName::Foreign;
    }
    problem = ChecksumListProblem(opened.file.Fd(), setName, std::nullopt);
    return problem.empty() ? ListAtName::Ours : ListAtName::Foreign;
}

ListAtName LookAtList(const std::string& basePath, std::string& problem) {
    return LookAtList(Place(ChecksumListName(basePath)), FileNamePart(basePath, kWriterDelimiters),
                      problem);
}

void RemoveOldChecksumList(const std::string& basePath) {
    const Place list(ChecksumListName(basePath));
    std::string problem;
    if (LookAtList(list, FileNamePart(basePath, kWriterDelimiters), problem) != ListAtName::Ours)
        return;
    if (sys::System().unlink(list.Folder(), list.Name().c_str()) != 0 && errno != ENOENT)
        throw EFCreateError(list.Path(), Cause::System(errno));
}

} // namespace partwright
