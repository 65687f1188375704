#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace partwright {

using Digest = std::array<std::uint8_t, 32>;

// SHA-256 through libcrypto, which uses the processor's SHA instructions.
// Move-only; throws std::bad_alloc when libcrypto has no memory for it.
class Sha256 {
public:
    Sha256();
    Sha256(Sha256&& other) noexcept;
    Sha256& operator=(Sha256&&) = delete;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    ~Sha256();

    void Add(std::span<const char> bytes);
    // The digest of everything added; the hasher is then spent.
    Digest Finish();

private:
    evp_md_ctx_st* m_context;
};

Digest Sha256Of(std::string_view bytes);

// 64 lower-case hexadecimal digits, as sha256sum writes them.
std::string HexDigest(const Digest& digest);
// Only the form HexDigest writes: exactly 64 digits 0-9 and a-f.
std::optional<Digest> ParseHexDigest(std::string_view text);

} // namespace partwright
