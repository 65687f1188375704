#pragma once

#include <nettle/sha2.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace partwright {

using Digest = std::array<std::uint8_t, 32>;

// SHA-256 through Nettle, which uses the processor's SHA instructions.
class Sha256 {
public:
    Sha256();

    void Add(std::span<const char> bytes);
    // The digest of everything added; the hasher then starts again.
    Digest Finish();

private:
    sha256_ctx m_context;
};

Digest Sha256Of(std::string_view bytes);

// 64 lower-case hexadecimal digits, as sha256sum writes them.
std::string HexDigest(const Digest& digest);
// Only the form HexDigest writes: exactly 64 digits 0-9 and a-f.
std::optional<Digest> ParseHexDigest(std::string_view text);

} // namespace partwright
