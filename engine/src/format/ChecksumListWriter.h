#pragma once

#include "files/PendingFile.h"
#include "files/Place.h"
#include "sha256/Sha256.h"

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace partwright {

// One line of a list, exactly as sha256sum writes it: the digest in 64
// lower-case hexadecimal digits, two blanks (text mode), the name, LF.
std::string ChecksumLine(const Digest& digest, std::string_view name);

// Writes the list of a set under no name, line by line, and gives it its name
// only when it is complete: a split that fails leaves no list.
class ChecksumListWriter {
public:
    // The list of the set whose base path and folder base holds, which must
    // outlive the writer. The list gets no more of mode's permission bits
    // than the umask lets a new file have. Throws EFCreateError.
    explicit ChecksumListWriter(const Place& base, mode_t mode = 0666);

    // Segment lines are numbered in turn from 1. Throws EWriteError.
    void AddSegment(const Digest& digest);
    // After the segments, recovery file lines, numbered in turn from 1.
    void AddRecoveryFile(const Digest& digest);
    void AddMainFile(const Digest& digest);
    // Names the list, replacing whatever had its name; with durable, the list
    // and its folder are flushed to the disk. Throws EWriteError or
    // EFCreateError.
    void Commit(bool durable);

private:
    void Add(const Digest& digest, const std::string& name);
    void WriteHeld();

    const Place& m_base;
    std::string m_setName; // the base path's file-name part, as the lines name the files
    std::string m_path;
    PendingFile m_file;
    std::string m_held; // lines not written yet
    std::int32_t m_segments = 0;
    std::int32_t m_recoveryFiles = 0;
};

} // namespace partwright
