/*
 * Looks at the names a split is about to write and throws EFCreateError for one that cannot or
 * must not be written. It only reads the folder's state and changes nothing there. The main file's
 * identity is taken once, when OutputsAreNotInputs is made, and each segment reported afterwards
 * is compared with it and with the source's.
 */
#include "split/SplitRefusals.h"

#include "files/OpenedFile.h"
#include "files/System.h"

#include <partwright/Failure.h>
#include <partwright/SetNames.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>

namespace partwright {

namespace {

// The smallest number from 1 to count whose segment name after a prefix of
// that many bytes is longer than limit; 0 for none. Names grow with the
// number's digits alone.
std::int64_t FirstLongerThan(std::size_t prefix, long limit, std::int64_t count) {
    // The powers of ten are the first numbers with one more digit, so no others need trying: a
    // count of 2500 tries 1, 10, 100 and 1000. A count of 0 tries none.
    for (std::int64_t first = 1; first <= count; first *= 10) {
        const std::size_t name = SegmentFileName({}, static_cast<std::int32_t>(first)).size();
        if (static_cast<long>(prefix + name) > limit)
            return first;
    }
    return 0;
}

} // namespace

void RefuseProtected(const Place& base, const std::string& name, const std::string& path,
                     const FolderRules& rules) {
    struct stat status;
    // A name that cannot be looked up passes. A symbolic link is judged itself, not what it leads
    // to.
    if (sys::StatAt(base.Folder(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        rules.Protects(status))
        throw EFCreateError(path, EACCES);
}

OutputsAreNotInputs::OutputsAreNotInputs(const Place& base, const FileIdentity& source)
    : m_base(base), m_source(source) {
    struct stat status;
    const std::string name = MainFileName(base.Name());
    // Flags of 0 follow a symbolic link, so a link to the source is caught as well as a hard link.
    // With no main file there, m_mainFile stays empty and Segment skips that comparison.
    if (sys::StatAt(base.Folder(), name.c_str(), &status, 0) != 0)
        return;
    if (FileIdentity::Of(status) == source)
        throw EFCreateError(MainFileName(base.Path()), Cause::IsTheSource());
    m_mainFile = FileIdentity::Of(status);
}

void OutputsAreNotInputs::Segment(const SegmentFound& segment) {
    if (segment.state != SegmentState::Present) {
        struct stat status;
        const std::string name = SegmentFileName(m_base.Name(), segment.number);
        // Not followed, so a link passes even where it leads to a folder.
        if (sys::StatAt(m_base.Folder(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode))
            throw EFCreateError(segment.path, NotRegularCause(status.st_mode));
        return; // making it says what else is wrong
    }
    const FileIdentity identity{static_cast<dev_t>(segment.device),
                                static_cast<ino_t>(segment.inode)};
    if (identity == m_source)
        throw EFCreateError(segment.path, Cause::IsTheSource());
    if (m_mainFile && identity == *m_mainFile)
        throw EFCreateError(segment.path, Cause::IsTheMainFile());
}

void RefuseNamesTooLong(const Place& base, std::int64_t count) {
    // PATH_MAX counts the closing null byte, so the path itself may be one byte shorter.
    std::int64_t tooLong = FirstLongerThan(base.Path().size(), PATH_MAX - 1, count);
    long nameMax = 0;
    if (base.FolderIsOpen() && sys::LongestName(base.Folder(), &nameMax) == 0 && nameMax > 0) {
        const std::int64_t name = FirstLongerThan(base.Name().size(), nameMax, count);
        // The lower number is the segment that would fail first: with paths too long from 1000 and
        // names from 100, 100 is reported. Zero means none, so it must not win as the smaller.
        if (name != 0 && (tooLong == 0 || name < tooLong))
            tooLong = name;
    }
    if (tooLong != 0)
        throw EFCreateError(SegmentFileName(base.Path(), static_cast<std::int32_t>(tooLong)),
                            ENAMETOOLONG);
}

} // namespace partwright
