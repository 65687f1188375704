/*
 * Passes progress calls straight to a bar it holds by reference, which must outlive this object,
 * and turns byte-string messages into message boxes.
 */
#include "WindowFeedback.h"

#include "BlockProgressBar.h"
#include "MessageBox.h"

namespace partwright::ui {

int WindowFeedback::Position() const {
    return m_bar.Position();
}

void WindowFeedback::SetPosition(int position) {
    m_bar.SetPosition(position);
}

void WindowFeedback::RepaintNow() {
    m_bar.RepaintNow();
}

void WindowFeedback::ShowMessage(partwright::MessageKind kind, const std::string& text) {
    // Decodes the bytes in the locale's encoding; the explicit length keeps whatever follows an
    // embedded null.
    MessageBox::Show(kind,
                     QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())));
}

} // namespace partwright::ui
