#pragma once

#include "files/File.h"
#include "files/NewFile.h"
#include "files/Place.h"

#include <partwright/SetInspection.h>

#include <cstdint>
#include <optional>
#include <string>

namespace partwright {

// What a split refuses before it changes anything.

// Another user's file in a sticky folder that others may write is one that
// we never replace, as the kernel would not let us open it. Throws
// EFCreateError with path.
void RefuseProtected(const Place& base, const std::string& name, const std::string& path,
                     const FolderRules& rules);

// Refuses, before anything is changed, a segment name or the main file's
// name that leads to the source itself (a hard or a symbolic link to it),
// and a segment name that leads to the old main file, which are no outputs
// of the set; and what no segment can replace: a folder, a FIFO, a device
// or a socket at a segment's name (a symbolic link is replaced, not
// followed). Throws EFCreateError from the report's calls.
class OutputsAreNotInputs : public SetReport {
public:
    OutputsAreNotInputs(const Place& base, const FileIdentity& source);
    void Segment(const SegmentFound& segment) override;
    void Missing(std::int32_t, std::int32_t) override {}

private:
    const Place& m_base;
    FileIdentity m_source;
    std::optional<FileIdentity> m_mainFile;
};

// The count foretells a segment name that the folder cannot hold, or a path
// longer than the system's limit, which no other program could then open:
// refused before any segment, naming the first such segment. Throws
// EFCreateError.
void RefuseNamesTooLong(const Place& base, std::int64_t count);

} // namespace partwright
