#include "text/CodePage.h"

#include <partwright/CodePages.h>
#include <partwright/Paths.h>

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace partwright {

namespace {

class Converter {
public:
    Converter(const std::string& to, const std::string& from)
        : m_handle(::iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (IsOpen())
            ::iconv_close(m_handle);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool IsOpen() const { return m_handle != reinterpret_cast<iconv_t>(-1); }

    // All of text converted, or nullopt at the first byte that does not
    // convert.
    std::optional<std::string> Convert(std::string_view text) {
        if (!IsOpen())
            return std::nullopt;
        std::string result;
        // A character takes at most four bytes in UTF-8, one in the code page.
        result.resize(text.size() * 4 + 4);
        char* in = const_cast<char*>(text.data());
        std::size_t inLeft = text.size();
        char* out = result.data();
        std::size_t outLeft = result.size();
        if (::iconv(m_handle, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) ||
            ::iconv(m_handle, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1))
            return std::nullopt;
        result.resize(result.size() - outLeft);
        return result;
    }

private:
    iconv_t m_handle;
};

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

std::string ChosenCodePage(const char* value) {
    return value != nullptr && *value != '\0' ? value : kDefaultCodePage;
}

std::optional<std::string> CodePageToUtf8(std::string_view text, const std::string& codePage) {
    return Converter("UTF-8", codePage).Convert(text);
}

std::optional<std::string> Utf8ToCodePage(std::string_view text, const std::string& codePage) {
    return Converter(codePage, "UTF-8").Convert(text);
}

std::string NameLineFor(std::string_view name, const std::string& codePage) {
    if (IsAscii(name))
        return std::string(name);
    // In a double-byte code page (CP932's 0x95 0x5C) a character may end in
    // a byte that the reader cuts the name line at; UTF-8 never does.
    std::optional<std::string> line = Utf8ToCodePage(name, codePage);
    if (!line || line->find_first_of(kReaderDelimiters) != std::string::npos)
        return std::string(name);
    return *line;
}

} // namespace partwright
