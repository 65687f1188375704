#pragma once

#include <partwright/Cause.h>

#include <cstdint>
#include <string>

namespace partwright {

// What makes a set's checksum list one that cannot verify the set: a join
// refuses the set, and a look at it compares no segment with the list. The
// kind says what is wrong, the figures where; the text is made in one place.
struct ChecksumListDamage {
    enum class Kind {
        Unreadable,           // it cannot be read: cause
        EndsEarly,            // it lists listed segments, where the main file has count
        ListsMore,            // it lists more than the main file's count segments
        FollowsMainFile,      // line names a file of the set after the main file's line
        SegmentTwice,         // line names segment a second time
        OutOfPlace,           // line names name where expected belongs
        RecoveryOutOfPlace,   // line names recovery file segment where expected belongs
        RecoveryTwice,        // line names recovery file segment a second time
        SegmentAfterRecovery, // line names a segment after the recovery files
        NamesNoFileOfTheSet,  // no line names one of the set's files
        Changed,              // it changed while it was read
    };

    static ChecksumListDamage Unreadable(Cause cause);
    static ChecksumListDamage EndsEarly(std::int64_t listed, std::int64_t count);
    static ChecksumListDamage ListsMore(std::int64_t count);
    static ChecksumListDamage FollowsMainFile(std::int64_t line);
    static ChecksumListDamage SegmentTwice(std::int64_t line, std::int64_t segment);
    static ChecksumListDamage OutOfPlace(std::int64_t line, std::string name, std::string expected);
    static ChecksumListDamage RecoveryOutOfPlace(std::int64_t line, std::int64_t number,
                                                 std::string expected);
    static ChecksumListDamage RecoveryTwice(std::int64_t line, std::int64_t number);
    static ChecksumListDamage SegmentAfterRecovery(std::int64_t line);
    static ChecksumListDamage NamesNoFileOfTheSet();
    static ChecksumListDamage Changed();

    // What is wrong, as the failure text says it after "is damaged: ": "line
    // 2 names segment 1 a second time".
    std::string Problem() const;
    // The failure text for the list at listPath: Checksum list "<full path>"
    // is damaged: <problem>.
    std::string Text(const std::string& listPath) const;

    Kind kind = Kind::Changed;
    Cause cause;
    std::int64_t line = 0;
    std::int64_t listed = 0;
    std::int64_t count = 0;
    std::int64_t segment = 0;
    std::string name;
    std::string expected;
};

} // namespace partwright
