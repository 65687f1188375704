#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace partwright {

struct FreeBuffer {
    void operator()(char* bytes) const noexcept { std::free(bytes); }
};

// A block of memory for file data that starts on a page. The kernel copies
// file data to and from such a block much faster than to one that starts
// elsewhere in a page, as the large blocks of new and malloc do
// (docs/benchmarks.md).
using Buffer = std::unique_ptr<char[], FreeBuffer>;

// At least size bytes, not cleared; throws std::bad_alloc.
inline Buffer MakeBuffer(std::size_t size) {
    constexpr std::size_t kPage = 4096;
    const std::size_t rounded = (size + kPage - 1) / kPage * kPage;
    auto* bytes = static_cast<char*>(std::aligned_alloc(kPage, rounded == 0 ? kPage : rounded));
    if (bytes == nullptr)
        throw std::bad_alloc();
    return Buffer(bytes);
}

} // namespace partwright
