#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace partwright {

// The first bytes of every recovery file; its parity bytes follow, one
// segment size of them.
inline constexpr std::size_t kRecoveryHeaderBytes = 64;
inline constexpr std::uint16_t kRecoveryFormatVersion = 1;

// What a recovery file says of its set and of itself: enough to know the
// code's layout and every piece's size with nothing else of the set at hand.
struct RecoveryHeader {
    std::int64_t segmentBytes = 0; // every segment's size but the last's
    std::int64_t totalBytes = 0;   // the source's size: the segments' bytes together
    std::int32_t segments = 0;     // as the main file counts them
    std::int32_t recoveryFiles = 0;
    std::int32_t groups = 0; // interleaved codes: segment i in group (i - 1) mod groups
    std::int32_t index = 0;  // this file's number, 1 to recoveryFiles

    // The same set: every field but the index.
    bool SameSet(const RecoveryHeader& other) const noexcept;
    friend bool operator==(const RecoveryHeader&, const RecoveryHeader&) = default;
};

// Whether bytes start with a recovery file's magic.
bool StartsAsRecoveryFile(std::span<const std::uint8_t> bytes);

std::array<std::uint8_t, kRecoveryHeaderBytes> EncodeRecoveryHeader(const RecoveryHeader& header);

// The header at the start of bytes, or nullopt with problem saying what is
// wrong ("not a recovery file", "header checksum does not match", "segment
// count 0 out of range"): every field is checked against the others, so that
// a header read never leads to a piece size, group or index out of range.
std::optional<RecoveryHeader> DecodeRecoveryHeader(std::span<const std::uint8_t> bytes,
                                                   std::string& problem);

} // namespace partwright
