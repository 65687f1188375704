#pragma once

#include <partwright/Feedback.h>

namespace partwright::ui {

class BlockProgressBar;

// What the split and the join see of the window: its progress bar and its
// message boxes.
class WindowFeedback : public partwright::Feedback {
public:
    explicit WindowFeedback(BlockProgressBar& bar) : m_bar(bar) {}

    int Position() const override;
    void SetPosition(int position) override;
    void RepaintNow() override;
    void ShowMessage(partwright::MessageKind kind, const std::string& text) override;

private:
    BlockProgressBar& m_bar;
};

} // namespace partwright::ui
