#include "format/LineBreaker.h"

namespace partwright {

bool LineBreaker::Feed(std::string_view bytes) {
    for (const char c : bytes) {
        if (Done())
            break;
        if (m_afterCR) {
            m_afterCR = false;
            if (c == '\n')
                continue;
        }
        if (c == '\0') {
            Finish();
        } else if (c == '\r') {
            EndLine();
            m_afterCR = true;
        } else if (c == '\n') {
            EndLine();
        } else if (m_line.size() >= m_maxLineLength) {
            m_tooLong = true;
        } else {
            m_line += c;
        }
    }
    return !Done();
}

void LineBreaker::Finish() {
    if (m_ended)
        return;
    // The end of the text after a line end starts no line; an empty
    // unended line is no line either.
    if (!m_line.empty() && m_lines.size() < m_maxLines)
        EndLine();
    m_ended = true;
}

void LineBreaker::EndLine() {
    m_lines.push_back(std::move(m_line));
    m_line.clear();
}

} // namespace partwright
