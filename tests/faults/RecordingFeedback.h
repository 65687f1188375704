#pragma once

#include <partwright/Feedback.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace faults {

// Stands in for the window: a bar that holds 0..100, and a record of every
// position and message. afterSegment, when set, runs each time the bar moves
// on after a segment (with the segment's number), which lets a test change
// the files while an operation is between two segments.
class RecordingFeedback : public partwright::Feedback {
public:
    int Position() const override { return m_position; }
    void SetPosition(int position) override {
        m_position = std::clamp(position, 0, 100);
        positions.push_back(m_position);
        // Every move after a segment is P + Q + 1, so at least 1; the
        // operations set 0 only at their start.
        if (position >= 1) {
            ++segmentsDone;
            if (afterSegment)
                afterSegment(segmentsDone);
        }
    }
    void RepaintNow() override { ++repaints; }
    void ShowMessage(partwright::MessageKind kind, const std::string& text) override {
        messages.emplace_back(kind, text);
    }

    bool ShowedOnly(partwright::MessageKind kind, const std::string& text) const {
        return messages.size() == 1 && messages[0].first == kind && messages[0].second == text;
    }
    bool ShowedInformation() const {
        return std::any_of(messages.begin(), messages.end(), [](const auto& m) {
            return m.first == partwright::MessageKind::Information;
        });
    }

    std::vector<int> positions;
    std::vector<std::pair<partwright::MessageKind, std::string>> messages;
    int repaints = 0;
    int segmentsDone = 0;
    std::function<void(int segment)> afterSegment;

private:
    int m_position = 0;
};

} // namespace faults
