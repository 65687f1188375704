/*
 * Collects the lines of a checksum list in memory and writes them in blocks to a file that has no
 * name until Commit. The constructor opens that file, the Add calls format and number the lines,
 * and Commit writes the rest before naming the result. Lines land in the order of the calls, so
 * the caller must add segments first, then recovery files, then the main file.
 */
#include "format/ChecksumListWriter.h"

#include "files/NewFile.h"
#include "files/System.h"

#include <partwright/Failure.h>
#include <partwright/Paths.h>
#include <partwright/SetNames.h>
#include <partwright/TextRules.h>
#include <partwright/WriteAll.h>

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
    if (const auto kept = KeepOnlyModeBits(file.Fd(), mode); !kept)
        throw EFCreateError(path, kept.error());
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

// m_file is created from m_base and m_path, so the class must keep declaring it after both.
ChecksumListWriter::ChecksumListWriter(const Place& base, mode_t mode)
    : m_base(base), m_setName(FileNamePart(base.Path(), kWriterDelimiters)),
      m_path(ChecksumListName(base.Path())), m_file(CreateUnnamed(m_base, m_path, mode)) {
    m_held.reserve(kHeldLines + kLongestWrittenLine);
}

void ChecksumListWriter::Add(const Digest& digest, const std::string& name) {
    m_held += ChecksumLine(digest, name);
    // At most 65535 bytes are held when a line comes in, so one of up to 4096 bytes fits the
    // reserved 69632 without a reallocation.
    if (m_held.size() >= kHeldLines)
        WriteHeld();
}

void ChecksumListWriter::AddSegment(const Digest& digest) {
    ++m_segments;
    Add(digest, SegmentFileName(m_setName, m_segments));
}

void ChecksumListWriter::AddRecoveryFile(const Digest& digest) {
    ++m_recoveryFiles;
    Add(digest, RecoveryFileName(m_setName, m_recoveryFiles));
}

void ChecksumListWriter::AddMainFile(const Digest& digest) {
    Add(digest, MainFileName(m_setName));
}

void ChecksumListWriter::WriteHeld() {
    if (!WriteAll(m_file.Fd(), m_held.data(), m_held.size()))
        throw EWriteError(Cause::System(errno));
    m_held.clear();
}

void ChecksumListWriter::Commit(bool durable) {
    // Lines below the threshold are still only in memory; without this the list would get its name
    // with its tail missing.
    WriteHeld();
    m_file.Commit(m_path, durable);
}

} // namespace partwright
