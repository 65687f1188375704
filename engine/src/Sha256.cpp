#include "Sha256.h"

#include <partwright/Failure.h>

#include <dlfcn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <new>
#include <utility>

namespace partwright {

namespace {

// libcrypto is loaded by the first hash, not linked: the relocations of a
// linked libcrypto alone cost every run, hashing or not, a megabyte and a
// half of memory. Once loaded it stays for the life of the process.
constexpr const char* kLibrary = "libcrypto.so.3";

struct Crypto {
    decltype(&EVP_MD_CTX_new) newContext;
    decltype(&EVP_MD_CTX_free) freeContext;
    decltype(&EVP_sha256) sha256;
    decltype(&EVP_DigestInit_ex) init;
    decltype(&EVP_DigestUpdate) update;
    decltype(&EVP_DigestFinal_ex) final;
};

template <typename Function> void Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr)
        throw Failure(std::string("Cannot load the SHA-256 library ") + kLibrary + ". " + name +
                      " is missing");
}

Crypto Load() {
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        throw Failure(std::string("Cannot load the SHA-256 library ") + kLibrary + ". " +
                      TrimmedReason(dlerror()));
    decltype(&OPENSSL_init_crypto) start = nullptr;
    Find(library, "OPENSSL_init_crypto", start);
    // No configuration file: nothing in it may change SHA-256, and reading
    // it costs most of the memory that libcrypto takes.
    if (start(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1)
        throw std::bad_alloc();
    Crypto crypto{};
    Find(library, "EVP_MD_CTX_new", crypto.newContext);
    Find(library, "EVP_MD_CTX_free", crypto.freeContext);
    Find(library, "EVP_sha256", crypto.sha256);
    Find(library, "EVP_DigestInit_ex", crypto.init);
    Find(library, "EVP_DigestUpdate", crypto.update);
    Find(library, "EVP_DigestFinal_ex", crypto.final);
    return crypto;
}

const Crypto& Library() {
    static const Crypto crypto = Load();
    return crypto;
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

Sha256::Sha256() : m_context(Library().newContext()) {
    const Crypto& crypto = Library();
    if (m_context == nullptr || crypto.init(m_context, crypto.sha256(), nullptr) != 1) {
        crypto.freeContext(m_context);
        throw std::bad_alloc();
    }
}

Sha256::Sha256(Sha256&& other) noexcept : m_context(std::exchange(other.m_context, nullptr)) {}

Sha256::~Sha256() {
    if (m_context != nullptr)
        Library().freeContext(m_context);
}

void Sha256::Add(std::span<const char> bytes) {
    // SHA-256 in libcrypto fails only for a context that was never set up.
    Library().update(m_context, bytes.data(), bytes.size());
}

Digest Sha256::Finish() {
    Digest digest{};
    unsigned int length = 0;
    Library().final(m_context, digest.data(), &length);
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
