#pragma once

#include "files/Place.h"
#include "repair/SetLosses.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace partwright {

// The segments that a join writes rebuilt from the set's recovery files,
// where the set has them, has lost segments and can rebuild every one; else
// none, and the join goes as for any set (and refuses a lost segment).
class JoinRebuild {
public:
    // Looks at the set at set, of the main file at mainFilePath with count
    // segments, once the join holds it: where its checksum list names recovery files and
    // (unless thorough) a segment is missing or of a size that no split
    // writes, every segment and recovery file is hashed and compared with
    // the list. A set that lost nothing then costs its join no more than a
    // look at each name.
    static JoinRebuild For(const std::string& mainFilePath, const Place& set,
                           std::int32_t count, const std::atomic<bool>* stop, bool thorough,
                           const std::string& codePage);

    bool Any() const { return m_losses.has_value(); }
    // Whether a thorough look might find segments to rebuild that this one
    // did not: the set has recovery files, and was not looked at thoroughly.
    bool MayHelp() const { return m_mayHelp; }
    // Whether segment number is written rebuilt.
    bool Rebuilds(std::int64_t number) const;
    // Its bytes, as the split wrote them.
    std::int64_t SizeOf(std::int64_t number) const;
    bool Damaged(std::int64_t number) const;
    // Writes segment number's bytes rebuilt to out from its offset on,
    // reading the pieces that survive. Throws as a copy does.
    void WriteInto(std::int64_t number, int out, const Place& set,
                   const std::atomic<bool>* stop) const;

private:
    const LostPiece* Find(std::int64_t number) const;

    std::optional<SetLosses> m_losses;
    bool m_mayHelp = false;
};

} // namespace partwright
