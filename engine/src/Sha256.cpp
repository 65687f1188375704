#include "Sha256.h"

#include <partwright/Cause.h>
#include <partwright/Failure.h>

#include <dlfcn.h>

#include <string>

namespace partwright {

namespace {

// Nettle is loaded by the first hash, not linked, so that a run that hashes
// nothing does not map it. It hashes as fast as libcrypto does (1.4 against
// 1.5 GB/s a core here, both with the SHA instructions), and takes 0.5 MiB
// where libcrypto's relocations alone take 2.6: an operation that hashes on
// several workers beside a copy stays under 8 MiB with it. Once loaded it
// stays for the life of the process.
constexpr const char* kLibrary = "libnettle.so.8";

struct Nettle {
    decltype(&sha256_init) init;
    decltype(&sha256_update) update;
    decltype(&sha256_digest) digest;
};

template <typename Function> void Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr)
        throw Failure(std::string("Cannot load the SHA-256 library ") + kLibrary + ". " + name +
                      " is missing");
}

Nettle Load() {
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        throw Failure(std::string("Cannot load the SHA-256 library ") + kLibrary + ". " +
                      TrimmedReason(dlerror()));
    Nettle nettle{};
    // The header names them by macros; the library exports these.
    Find(library, "nettle_sha256_init", nettle.init);
    Find(library, "nettle_sha256_update", nettle.update);
    Find(library, "nettle_sha256_digest", nettle.digest);
    return nettle;
}

const Nettle& Library() {
    static const Nettle nettle = Load();
    return nettle;
}

constexpr std::string_view kHexDigits = "0123456789abcdef";

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

Sha256::Sha256() {
    Library().init(&m_context);
}

void Sha256::Add(std::span<const char> bytes) {
    Library().update(&m_context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
}

Digest Sha256::Finish() {
    Digest digest{};
    Library().digest(&m_context, digest.size(), digest.data());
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
        text += kHexDigits[byte >> 4];
        text += kHexDigits[byte & 15];
    }
    return text;
}

std::optional<Digest> ParseHexDigest(std::string_view text) {
    Digest digest{};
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
