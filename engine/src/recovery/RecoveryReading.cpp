/*
 * Finds out what stands at the names of a set's recovery files and which set their headers
 * describe. ReadRecoveryFile makes one reading, keeping a failed open or read in it as cause and
 * an unsound header as problem, and ReadRecoveryFiles gathers the readings by rising number. SetOf
 * then takes a vote among their headers, and FitsSet holds a single reading against a set.
 */
#include "recovery/RecoveryReading.h"

#include "files/File.h"
#include "files/OpenedFile.h"
#include "files/Place.h"
#include "files/ReadSome.h"
#include "recovery/Pieces.h"
#include "recovery/Rebuild.h"

#include <algorithm>
#include <cerrno>

namespace partwright {

RecoveryFileReading ReadRecoveryFile(const Place& base, std::int32_t number) {
    RecoveryFileReading reading;
    reading.number = number;
    const auto opened =
        OpenForReading(base.Folder(), PieceName(base, {Piece::Kind::Recovery, number}),
                       Sharing::Unlocked, Links::Trusted);
    if (!opened) {
        reading.cause = opened.error();
        return reading;
    }
    reading.size = opened->size;
    std::array<std::uint8_t, kRecoveryHeaderBytes> bytes{};
    std::size_t got = 0;
    // One read may bring fewer bytes than asked for, so the loop goes on from got; a file that
    // ends early hands the decoder only the bytes it has.
    while (got < bytes.size()) {
        const ssize_t read = ReadSomeAt(opened->file.Fd(), bytes.data() + got, bytes.size() - got,
                                        static_cast<off_t>(got));
        if (read < 0) {
            reading.cause = Cause::System(errno);
            return reading;
        }
        if (read == 0)
            break;
        got += static_cast<std::size_t>(read);
    }
    const std::span<const std::uint8_t> header(bytes.data(), got);
    reading.ours = StartsAsRecoveryFile(header);
    reading.header = DecodeRecoveryHeader(header, reading.problem);
    // A sound header under another number's name, such as file 3 copied to the name of file 5,
    // would put its parity in the wrong row of the code. Only the header is dropped: ours stays
    // true, so the search does not count this name as missing.
    if (reading.header && reading.header->index != number) {
        reading.problem = "its header gives it number " + std::to_string(reading.header->index);
        reading.header.reset();
    }
    return reading;
}

std::vector<RecoveryFileReading> ReadRecoveryFiles(const Place& base, std::int32_t count) {
    std::vector<RecoveryFileReading> readings;
    // A few lost ones do not hide the rest; many names in a row with none of
    // ours end them, whatever count a header gives.
    constexpr std::int32_t kMissingInARow = 16;
    std::int32_t missing = 0;
    for (std::int32_t number = 1; count == 0 || number <= count; ++number) {
        RecoveryFileReading reading = ReadRecoveryFile(base, number);
        if (count == 0) {
            // Nothing of ours there: no file, another's file, a name too long.
            missing = reading.ours ? 0 : missing + 1;
            if (missing >= kMissingInARow)
                break;
        }
        readings.push_back(std::move(reading));
    }
    // What the search found past the last file of ours is no loss.
    if (count == 0)
        while (!readings.empty() && !readings.back().ours)
            readings.pop_back();
    return readings;
}

std::optional<RecoveryHeader> SetOf(const std::vector<RecoveryFileReading>& readings) {
    std::optional<RecoveryHeader> best;
    std::size_t bestVotes = 0;
    for (const auto& reading : readings) {
        if (!reading.header)
            continue;
        // A header votes for itself too, so a single sound one wins 1 to 0. Only strictly more
        // votes replace the best, which leaves a tie with the header met first.
        std::size_t votes = 0;
        for (const auto& other : readings)
            votes += other.header && other.header->SameSet(*reading.header);
        if (votes > bestVotes) {
            best = *reading.header;
            bestVotes = votes;
        }
    }
    if (best)
        best->index = 0;
    return best;
}

// The length shows up a file cut short after a sound header; the parity bytes themselves are not
// read here.
bool FitsSet(const RecoveryFileReading& reading, const RecoveryHeader& set) {
    return reading.header && reading.header->SameSet(set) &&
           reading.size == PieceBytes(set, {Piece::Kind::Recovery, reading.number});
}

} // namespace partwright
