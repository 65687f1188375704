#pragma once

#include <partwright/Cause.h>
#include <partwright/ChecksumListDamage.h>
#include <partwright/CodePages.h>
#include <partwright/MainFile.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace partwright {

// What a join would find under a segment's name.
enum class SegmentState {
    Present,    // a regular file that the join could open; size holds its size
    Unreadable, // something stands there that the join could not read; cause says why
    InUse,      // a file that another process holds open with a lock
};

// A segment compared with the set's checksum list.
enum class ChecksumState {
    NotChecked, // the set has no usable list, or the segment could not be read
    Matches,
    Differs, // damaged: its bytes are not those the list was made of
};

// A present segment's size against what every split writes: no segment
// empty, each but the last as large as segment 1, the last no larger. A set
// that breaks it was cut short or padded on its way (a copy to a stick that
// was pulled out; a crash that left every segment empty): the join refuses it.
enum class SizeState {
    Fits,
    Empty,
    UnlikeSegment1, // firstSize says what segment 1 holds
};

// One segment of a set, as a join of the set would find it.
struct SegmentFound {
    std::int32_t number = 0;
    std::string path; // as the join names it: the main file's folder as given, then the name
    SegmentState state = SegmentState::Present;
    std::int64_t size = 0; // Present: its size in bytes
    // Present: which file the name leads to (st_dev, st_ino), so that one
    // file under two names can be told.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    Cause cause; // Unreadable, InUse: why
    ChecksumState checksum = ChecksumState::NotChecked;
    // Present: whether its size fits the set, judged against segment 1's
    // where segment 1 is present (else only an empty segment is found).
    SizeState sizeState = SizeState::Fits;
    std::int64_t firstSize = 0; // UnlikeSegment1: segment 1's size
};

// Told what an inspection finds, in the order of the segments' numbers.
class SetReport {
public:
    virtual ~SetReport() = default;
    // Once the main file has been read and found sound, before any segment.
    virtual void MainFile(const MainFileContents& contents) { (void)contents; }
    // Right after MainFile, where the set has a checksum list at listPath:
    // no damage when the list is usable, and every segment that can be read
    // then comes compared with it; else damage says what is wrong with the
    // list (its Text(listPath) is the Error text), and the segments come
    // unchecked. Also called later with damage, should the list change
    // while it is read.
    virtual void ChecksumList(const std::string& listPath,
                              const std::optional<ChecksumListDamage>& damage) {
        (void)listPath;
        (void)damage;
    }
    // Right after MainFile, instead of ChecksumList, where the file at the
    // list's name, listPath, names none of the set's files: it is not this
    // set's list, and the segments come unchecked, as for a set without one.
    virtual void ChecksumListLeftAside(const std::string& listPath) { (void)listPath; }
    // After the last segment, where the list is usable and has a line for
    // the main file: whether the main file, at mainFilePath, matches it.
    virtual void MainFileChecked(const std::string& mainFilePath, ChecksumState state) {
        (void)mainFilePath;
        (void)state;
    }
    // The recreated file's name leads to a file with otherNames more names
    // (hard links), which a join leaves with the old bytes: it gives this
    // name a new file. Before any segment.
    virtual void RecreatedFileHasOtherNames(const std::string& path, std::uint64_t otherNames) {
        (void)path;
        (void)otherNames;
    }
    // The look removed the hidden copy at path that an earlier run of ours
    // left when it was ended just before the copy took its name. Before
    // any segment.
    virtual void RemovedLeftOver(const std::string& path) { (void)path; }
    // A segment whose name stands in the folder.
    virtual void Segment(const SegmentFound& segment) = 0;
    // Segments first to last, whose names stand nowhere. A run found in a
    // listing of the folder comes in one call, so that a count line of
    // 2147483647 costs no two thousand million; names looked up one by one
    // come one by one, and the next call may go on with the same run.
    virtual void Missing(std::int32_t first, std::int32_t last) = 0;
};

// Reads the main file and looks at every segment that a join of it needs,
// reading and comparing each with the set's checksum list where it has one
// (several at once, on worker threads),
// each by its name in the main file's folder as the join opens it, so that a
// folder that the join can use (search permission only) can be inspected
// too; a segment another process holds is found in use. Changes nothing
// but for removing what a run of ours that was ended left (RemovedLeftOver).
// Gives the main file's contents, or nullopt when it is corrupted (then
// nothing is reported). A main file that cannot be opened throws EFOpenError;
// stop, when set, ends it with Stopped. The name line is taken as a join
// with codePage takes it.
std::optional<MainFileContents> InspectSet(const std::string& mainFilePath, SetReport& report,
                                           const std::atomic<bool>* stop = nullptr,
                                           const std::string& codePage = kDefaultCodePage);

} // namespace partwright
