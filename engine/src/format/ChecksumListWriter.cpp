#include "format/ChecksumListWriter.h"

#include "files/NewFile.h"
#include "files/System.h"

#include <partwright/ChecksumListName.h>
#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Paths.h>
#include <partwright/RecoveryFiles.h>
#include <partwright/TextRules.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace partwright {

namespace {

// The blanks between digest and name: sha256sum's text mode.
constexpr std::string_view kSeparator = "  ";
// Lines waiting to be written: a few system calls for a large set.
constexpr std::size_t kHeldLines = 64 * 1024;
// Held with them: room for one more line.
constexpr std::size_t kLongestWrittenLine = 4096;

PendingFile CreateUnnamed(const Place& base, const std::string& path, mode_t mode) {
    PendingFile file = PendingFile::Create(base, ChecksumListName(base.Name()));
    if (!file.IsOpen())
        throw EFCreateError(path, file.Why());
    if (!KeepOnlyModeBits(file.Fd(), mode))
        throw EFCreateError(path, errno);
    return file;
}

} // namespace

std::string ChecksumLine(const Digest& digest, std::string_view name) {
    std::string line = HexDigest(digest);
    line += kSeparator;
    line += name;
    line += '\n';
    return line;
}

ChecksumListWriter::ChecksumListWriter(const std::string& basePath, mode_t mode)
    : m_basePath(basePath), m_path(ChecksumListName(basePath)), m_base(basePath),
      m_file(CreateUnnamed(m_base, m_path, mode)) {
    m_held.reserve(kHeldLines + kLongestWrittenLine);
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

void ChecksumListWriter::AddRecoveryFile(const Digest& digest) {
    ++m_recoveryFiles;
    Add(digest, RecoveryFileName(std::string(FileNamePart(m_basePath, kWriterDelimiters)),
                                 m_recoveryFiles));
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

} // namespace partwright
