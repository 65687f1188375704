/*
 * Builds a set's checksum list line by line and tells a list that a split wrote from some other
 * file at that name. The writer gathers lines in memory, passes them in blocks to a pending file,
 * and gives that file the list's name only in Commit, so lines still held are lost without it.
 * Before an old list is removed, LookAtList reads it, and only one judged Ours is unlinked.
 */
#include "ChecksumList.h"

#include "NewFile.h"
#include "System.h"

#include <partwright/ChecksumList.h>
#include <partwright/Failure.h>
#include <partwright/MainFile.h>
#include <partwright/Paths.h>
#include <partwright/RecoveryFiles.h>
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
// Lines waiting to be written: a few system calls for a large set.
constexpr std::size_t kHeldLines = 64 * 1024;
// Held with them: room for one more line.
constexpr std::size_t kLongestWrittenLine = 4096;

// Failures name the list's final path, the one a user knows, rather than the pending file.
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

// Digest, two blanks, name, line feed: "a.bin.1.fss" gives 64 + 2 + 11 + 1 = 78 bytes.
std::string ChecksumLine(const Digest& digest, std::string_view name) {
    std::string line = HexDigest(digest);
    line += kSeparator;
    line += name;
    line += '\n';
    return line;
}

// The pending file is made from m_base and m_path, so both must stay declared before m_file in the
// class.
ChecksumListWriter::ChecksumListWriter(const std::string& basePath, mode_t mode)
    : m_basePath(basePath), m_path(ChecksumListName(basePath)), m_base(basePath),
      m_file(CreateUnnamed(m_base, m_path, mode)) {
    // Before an Add at most 65535 bytes are held, so a line of up to 4096 more fits without the
    // buffer growing.
    m_held.reserve(kHeldLines + kLongestWrittenLine);
}

void ChecksumListWriter::Add(const Digest& digest, const std::string& name) {
    m_held += ChecksumLine(digest, name);
    if (m_held.size() >= kHeldLines)
        WriteHeld();
}

// The number comes from counting calls, not from the caller: segments must be added in order with
// none left out. After two for "/d/a.bin", the next line names "a.bin.3.fss", without the folder.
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
    // The last lines, or all of a small set's, are still only in memory here; naming the file
    // first would publish a list without its end.
    WriteHeld();
    m_file.Commit(m_path, durable);
}

bool NoListCanBeThere(int errorNumber) {
    // A name too long for its folder is one that no list can have.
    return errorNumber == ENOENT || errorNumber == ENOTDIR || errorNumber == ENAMETOOLONG;
}

// problem must come in empty: the result at the end is read from it, so text left from an earlier
// call would make a good list Foreign. It stays untouched for None.
ListAtName LookAtList(const Place& list, std::string_view setName, std::string& problem) {
    struct stat status;
    // The link itself is looked at, so even a link to a proper list is Foreign.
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
    // The first check that fails gives the text, so a file naming nothing of the set is told as
    // that, not by its first odd line. A firstPassedOver of 0 means no such line.
    const ListReading reading = ReadChecksumList(opened.file.Fd(), setName, std::nullopt);
    // A list with lines of someone's own, or without the main file's line,
    // is not one that a split writes: never removed, whatever else it holds.
    if (!reading.problem.empty())
        problem = reading.problem;
    else if (!reading.namesTheSet)
        problem = texts::kNamesNoFileOfTheSet;
    else if (reading.firstPassedOver > 0)
        problem = "line " + std::to_string(reading.firstPassedOver) + " names no file of the set";
    else if (!reading.mainFile)
        problem = "it has no line for the main file";
    return problem.empty() ? ListAtName::Ours : ListAtName::Foreign;
}

ListAtName LookAtList(const std::string& basePath, std::string& problem) {
    return LookAtList(Place(ChecksumListName(basePath)), FileNamePart(basePath, kWriterDelimiters),
                      problem);
}

// A Foreign file is left in place without a word, its problem text dropped.
void RemoveOldChecksumList(const std::string& basePath) {
    const Place list(ChecksumListName(basePath));
    std::string problem;
    if (LookAtList(list, FileNamePart(basePath, kWriterDelimiters), problem) != ListAtName::Ours)
        return;
    // A list that vanished since the look counts as removed.
    if (sys::System().unlink(list.Folder(), list.Name().c_str()) != 0 && errno != ENOENT)
        throw EFCreateError(list.Path(), Cause::System(errno));
}

} // namespace partwright
