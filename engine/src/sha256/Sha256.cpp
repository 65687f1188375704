/*
 * Computes SHA-256 digests and converts them to and from hexadecimal text. A Sha256 gathers input
 * over successive Add calls until Finish takes the digest; Sha256Of does both for a single run of
 * bytes.
 */
#include "sha256/Sha256.h"

#include <string>

namespace partwright {

namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Upper-case digits end here too, so ParseHexDigest refuses them.
    return -1;
}

} // namespace

Sha256::Sha256() {
    sha256_init(&m_context);
}

void Sha256::Add(std::span<const char> bytes) {
    sha256_update(&m_context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
}

Digest Sha256::Finish() {
    Digest digest{};
    // Nettle also resets the context here, which readies it for the next Add.
    sha256_digest(&m_context, digest.size(), digest.data());
    return digest;
}

Digest Sha256Of(std::string_view bytes) {
    Sha256 hasher;
    hasher.Add(bytes);
    return hasher.Finish();
}

std::string HexDigest(const Digest& digest) {
    std::string text;
    text.reserve(digest.size() * 2);
    for (const std::uint8_t byte : digest) {
        // High half first: 0xa7 gives 'a' (10), then '7'.
        text += kHexDigits[byte >> 4];
        text += kHexDigits[byte & 15];
    }
    return text;
}

std::optional<Digest> ParseHexDigest(std::string_view text) {
    Digest digest{};
    // The exact length keeps index 2 * i + 1 within text.
    if (text.size() != digest.size() * 2)
        return std::nullopt;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        digest[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return digest;
}

} // namespace partwright
