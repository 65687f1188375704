/*
 * Converts a recovery file's header between its fields and a fixed block of little-endian bytes
 * closed by a checksum. Encoding writes the fields as given and checks none of them; decoding
 * first establishes that the block is whole and of a known layout, and only then reads the sizes
 * and tests them against each other. Code that takes a decoded header can therefore rely on its
 * counts agreeing with its sizes. Each refusal leaves its reason in problem.
 */
#include "recovery/RecoveryHeader.h"

#include "recovery/RecoveryLayout.h"

#include <partwright/RecoveryFiles.h>

#include <isa-l/crc.h>

#include <algorithm>
#include <limits>

namespace partwright {

namespace {

// As PNG's: a file that went through a text conversion (CR LF, LF, the
// eighth bit, a DOS end of file) no longer starts with it.
constexpr std::array<std::uint8_t, 8> kMagic = {0x89, 'F', 'S', 'R', '\r', '\n', 0x1A, '\n'};
// Reed-Solomon over GF(2^8) (polynomial 0x11D) with a Cauchy matrix.
constexpr std::uint8_t kCauchyCode = 1;

// Where each field is, in little-endian byte order.
constexpr std::size_t kVersionAt = 8;
constexpr std::size_t kHeaderSizeAt = 10;
constexpr std::size_t kCodeAt = 12;
constexpr std::size_t kSegmentBytesAt = 16;
constexpr std::size_t kTotalBytesAt = 24;
constexpr std::size_t kSegmentsAt = 32;
constexpr std::size_t kRecoveryFilesAt = 36;
constexpr std::size_t kGroupsAt = 40;
// Four bytes long: 48 to 59, between it and the checksum, are zero, as are 13 to 15 after the
// code.
constexpr std::size_t kIndexAt = 44;
constexpr std::size_t kChecksumAt = 60;

// Writes sizeof(Number) bytes, lowest first, so the argument's type sets the field's width: a
// 16-bit 0x0102 becomes 02 01. Changing a field's type would run into its neighbour or leave part
// of it unwritten.
template <typename Number> void Put(std::uint8_t* at, Number value) {
    for (std::size_t i = 0; i < sizeof(Number); ++i)
        at[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
}

template <typename Number> Number Get(const std::uint8_t* at) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(Number); ++i)
        value |= std::uint64_t{at[i]} << (8 * i);
    return static_cast<Number>(value);
}

// The CRC-32 of zlib, gzip and PNG.
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t size) {
    return crc32_gzip_refl(0, bytes, size);
}

// Lets a check refuse in one statement. problem is written here alone, so a successful decode
// leaves it as it was.
std::optional<RecoveryHeader> Wrong(std::string& problem, std::string text) {
    problem = std::move(text);
    return std::nullopt;
}

} // namespace

// Leaves out index, the one field in which the recovery files of a set differ, so that two of them
// compare equal.
bool RecoveryHeader::SameSet(const RecoveryHeader& other) const noexcept {
    return segmentBytes == other.segmentBytes && totalBytes == other.totalBytes &&
           segments == other.segments && recoveryFiles == other.recoveryFiles &&
           groups == other.groups;
}

bool StartsAsRecoveryFile(std::span<const std::uint8_t> bytes) {
    // The size comes first because std::equal would read eight bytes of a shorter span regardless.
    return bytes.size() >= kMagic.size() && std::equal(kMagic.begin(), kMagic.end(), bytes.begin());
}

std::array<std::uint8_t, kRecoveryHeaderBytes> EncodeRecoveryHeader(const RecoveryHeader& header) {
    // Starts as zeros, which the gaps between the fields keep; decoding refuses a header where
    // they hold anything else.
    std::array<std::uint8_t, kRecoveryHeaderBytes> bytes{};
    std::copy(kMagic.begin(), kMagic.end(), bytes.begin());
    Put(&bytes[kVersionAt], kRecoveryFormatVersion);
    Put(&bytes[kHeaderSizeAt], static_cast<std::uint16_t>(kRecoveryHeaderBytes));
    bytes[kCodeAt] = kCauchyCode;
    Put(&bytes[kSegmentBytesAt], header.segmentBytes);
    Put(&bytes[kTotalBytesAt], header.totalBytes);
    Put(&bytes[kSegmentsAt], header.segments);
    Put(&bytes[kRecoveryFilesAt], header.recoveryFiles);
    Put(&bytes[kGroupsAt], header.groups);
    Put(&bytes[kIndexAt], header.index);
    // Last, since it covers the 60 bytes before it: a field set after this would make the header
    // fail its own check.
    Put(&bytes[kChecksumAt], Crc32(bytes.data(), kChecksumAt));
    return bytes;
}

std::optional<RecoveryHeader> DecodeRecoveryHeader(std::span<const std::uint8_t> bytes,
                                                   std::string& problem) {
    if (!StartsAsRecoveryFile(bytes))
        return Wrong(problem, "not a recovery file");
    if (bytes.size() < kRecoveryHeaderBytes)
        return Wrong(problem, "its header is cut short");
    const std::uint8_t* at = bytes.data();
    // Ahead of the version and layout, so that a flipped bit in those fields is reported as damage
    // and not as an unknown format. Bytes beyond the header are ignored, so a longer span will do.
    if (Get<std::uint32_t>(at + kChecksumAt) != Crc32(at, kChecksumAt))
        return Wrong(problem, "its header's checksum does not match");
    if (const auto version = Get<std::uint16_t>(at + kVersionAt); version != kRecoveryFormatVersion)
        return Wrong(problem, "format version " + std::to_string(version) + " is not known");
    if (Get<std::uint16_t>(at + kHeaderSizeAt) != kRecoveryHeaderBytes ||
        at[kCodeAt] != kCauchyCode ||
        std::any_of(at + kCodeAt + 1, at + kSegmentBytesAt,
                    [](std::uint8_t b) { return b != 0; }) ||
        std::any_of(at + kIndexAt + 4, at + kChecksumAt, [](std::uint8_t b) { return b != 0; }))
        return Wrong(problem, "its header is not of a known layout");

    RecoveryHeader header;
    header.segmentBytes = Get<std::int64_t>(at + kSegmentBytesAt);
    header.totalBytes = Get<std::int64_t>(at + kTotalBytesAt);
    header.segments = Get<std::int32_t>(at + kSegmentsAt);
    header.recoveryFiles = Get<std::int32_t>(at + kRecoveryFilesAt);
    header.groups = Get<std::int32_t>(at + kGroupsAt);
    header.index = Get<std::int32_t>(at + kIndexAt);
    // Every size that follows from these must be one that a split writes,
    // within what an off_t holds with the header before the parity.
    constexpr std::int64_t kLargest =
        std::numeric_limits<std::int64_t>::max() - kRecoveryHeaderBytes;
    if (header.segmentBytes < 1 || header.segmentBytes > kLargest || header.totalBytes < 1)
        return Wrong(problem, "its sizes are out of range");
    // The quotient rounded up: 250 bytes in segments of 100 give 2 + 1 = 3, and 300 give 3 + 0.
    // Adding segmentBytes - 1 before dividing could overflow with sizes near the limit. The count
    // stays 64 bits wide, so one too large for the 32-bit field cannot match it by wrapping.
    const std::int64_t segments =
        header.totalBytes / header.segmentBytes + (header.totalBytes % header.segmentBytes != 0);
    if (header.segments != segments)
        return Wrong(problem, "its segment count does not fit its sizes");
    // groups follows from the two counts, so it is worked out again and compared, and only once
    // the counts themselves have passed.
    if (!RecoveryCountFits(header.recoveryFiles, header.segments) ||
        header.groups != RecoveryGroups(header.segments, header.recoveryFiles))
        return Wrong(problem, "its layout is not one of this format");
    // Numbers start at 1. This comes after recoveryFiles has been checked, as that is its upper
    // bound.
    if (header.index < 1 || header.index > header.recoveryFiles)
        return Wrong(problem, "its number is out of range");
    return header;
}

} // namespace partwright
