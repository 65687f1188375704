#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace partwright {

// Breaks a main file's text into lines as it is read. CR LF, a lone CR and a
// lone LF each end a line (so LF CR ends one and then an empty one); a last
// line without a line end counts; the text ends at its first NUL byte.
class LineBreaker {
public:
    LineBreaker(std::size_t maxLines, std::size_t maxLineLength)
        : m_maxLines(maxLines), m_maxLineLength(maxLineLength) {}

    // Takes the next bytes of the text; false once no more are wanted:
    // enough lines, a NUL byte, or a line longer than the longest allowed.
    bool Feed(std::string_view bytes);
    // The text has ended.
    void Finish();

    bool TooLong() const noexcept { return m_tooLong; }
    const std::vector<std::string>& Lines() const noexcept { return m_lines; }

private:
    void EndLine();
    bool Done() const noexcept { return m_ended || m_tooLong || m_lines.size() >= m_maxLines; }

    std::size_t m_maxLines;
    std::size_t m_maxLineLength;
    std::vector<std::string> m_lines;
    std::string m_line;
    bool m_afterCR = false; // an LF right after the CR that ended a line is part of it
    bool m_ended = false;
    bool m_tooLong = false;
};

} // namespace partwright
