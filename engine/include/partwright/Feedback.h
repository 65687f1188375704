#pragma once

#include <partwright/Cause.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace partwright {

enum class MessageKind { Error, Information };

// A progress bar's range.
inline constexpr int kLowestPosition = 0;
inline constexpr int kHighestPosition = 100;

// The position a bar holds when it is set to position: the nearer end of
// the range when outside it, so that additions never pile up above 100.
constexpr int HeldPosition(int position) {
    return std::clamp(position, kLowestPosition, kHighestPosition);
}

// What an operation needs from whoever runs it: the progress bar's three
// operations and a modal message box. The window, the CLI and the tests
// implement it.
class Feedback {
public:
    virtual ~Feedback() = default;

    // The position the bar holds, always within 0..100.
    virtual int Position() const = 0;
    // A position outside 0..100 is held at the nearer end.
    virtual void SetPosition(int position) = 0;
    // Draw the bar at once, even while the caller's thread is busy.
    virtual void RepaintNow() = 0;
    // Returns when the user has dismissed the box.
    virtual void ShowMessage(MessageKind kind, const std::string& text) = 0;

    // Bytes copied so far of the whole operation, for callers that show a
    // byte count or a rate; called after every segment. Optional.
    virtual void BytesDone(std::uint64_t done, std::uint64_t total) {
        (void)done;
        (void)total;
    }

    // Called just before an Error box that refuses because of one file
    // ("Can't read file specified.  Try again.", " Can't recreate file.
    // Please try again."), with that file's path as the operation named it
    // and why. Optional: the window's box says all it shows, while a program
    // may name the file and the reason.
    virtual void Refusing(const std::string& path, const Cause& cause) {
        (void)path;
        (void)cause;
    }

    // Called just before the Error box of a join whose file system refused
    // to set aside room for the whole file (the join then copies nothing):
    // the bytes it needs and those free for it there, for path. Optional.
    virtual void NotEnoughRoom(const std::string& path, std::uint64_t needed,
                               std::uint64_t available) {
        (void)path;
        (void)needed;
        (void)available;
    }
    // Called before the join goes on without a checksum list because the
    // file at the list's name, listPath, names none of the set's files: it
    // is not this set's list (someone's own notes or sums), and it is left
    // as it is. Optional.
    virtual void ChecksumListLeftAside(const std::string& listPath) { (void)listPath; }

    // Called before "Complete!" when the file that the join replaced has
    // otherNames more names (hard links): they keep the old bytes, since the
    // join gave its name a new file. Optional.
    virtual void ReplacedFileHadOtherNames(const std::string& path, std::uint64_t otherNames) {
        (void)path;
        (void)otherNames;
    }

    // Called before "Complete!" when the new file did not go to owner, the
    // replaced file's owner, who could not read every segment: it stays
    // ours, readable by its owner alone. Optional.
    virtual void NotGivenToOwner(const std::string& path, std::uint32_t owner) {
        (void)path;
        (void)owner;
    }

    // Called as each file that the operation makes takes its name, whole:
    // every segment, the main file and the checksum list of a split, the
    // recreated file of a join; path as the operation names it. Optional.
    virtual void FileMade(const std::string& path) { (void)path; }

    // Called when the operation removed the hidden copy at path that an
    // earlier run of ours left when it was ended (killed, or the system
    // stopped) just before the copy took its name. Optional.
    virtual void RemovedLeftOver(const std::string& path) { (void)path; }

    // Called as a join writes segment path's bytes rebuilt from the set's
    // recovery files into the recreated file, the segment being missing or
    // (damaged) not the bytes of the checksum list; the set is left as it
    // was. Optional.
    virtual void SegmentRebuilt(const std::string& path, bool damaged) {
        (void)path;
        (void)damaged;
    }
    // Called as a repair's rebuilt file, segment or recovery file, takes
    // its name at path, where it was missing or (damaged) held other bytes
    // than the checksum list's. Optional.
    virtual void FileRebuilt(const std::string& path, bool damaged) {
        (void)path;
        (void)damaged;
    }
    // Called before the Error box of a repair that refuses for having lost
    // more than the recovery files can rebuild, once for each file lost,
    // with whether the files that survive would rebuild it. Optional.
    virtual void FileLost(const std::string& path, bool damaged, bool rebuildable) {
        (void)path;
        (void)damaged;
        (void)rebuildable;
    }
};

} // namespace partwright
