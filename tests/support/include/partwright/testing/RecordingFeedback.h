#pragma once

#include <partwright/Feedback.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace partwright::testing {

// Stands in for the window: a bar that holds 0..100, and a record of every
// position it holds after a set, every repaint, byte count and message box.
// afterSegment, when set, runs each time the bar moves on after a segment
// (with the segment's number), which lets a test change the files while an
// operation is between two segments.
class RecordingFeedback : public Feedback {
public:
    int Position() const override { return m_position; }
    void SetPosition(int position) override {
        m_position = HeldPosition(position);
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
    void ShowMessage(MessageKind kind, const std::string& text) override {
        messages.emplace_back(kind, text);
    }
    void BytesDone(std::uint64_t done, std::uint64_t total) override {
        bytes.emplace_back(done, total);
    }
    void Refusing(const std::string& path, const Cause& cause) override {
        refusals.push_back({path, cause});
    }
    void ChecksumListLeftAside(const std::string& listPath) override {
        listsLeftAside.push_back(listPath);
    }

    // The positions after each segment: the first set, to 0, is the start.
    std::vector<int> SegmentPositions() const {
        return positions.empty() ? positions
                                 : std::vector<int>(positions.begin() + 1, positions.end());
    }
    // The one message shown, as "Error: text" or "Information: text".
    std::string Message() const {
        if (messages.size() != 1)
            return "(" + std::to_string(messages.size()) + " messages)";
        const auto& [kind, text] = messages.front();
        return (kind == MessageKind::Error ? "Error: " : "Information: ") + text;
    }
    bool ShowedOnly(MessageKind kind, const std::string& text) const {
        return messages.size() == 1 && messages[0].first == kind && messages[0].second == text;
    }
    bool ShowedInformation() const {
        return std::any_of(messages.begin(), messages.end(),
                           [](const auto& m) { return m.first == MessageKind::Information; });
    }

    std::vector<int> positions;
    std::vector<std::pair<MessageKind, std::string>> messages;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> bytes;
    struct Refusal {
        std::string path;
        Cause cause;
        friend bool operator==(const Refusal&, const Refusal&) = default;
    };
    std::vector<Refusal> refusals;           // what Refusing was told, in order
    std::vector<std::string> listsLeftAside; // what ChecksumListLeftAside was told
    int repaints = 0;
    int segmentsDone = 0;
    std::function<void(int segment)> afterSegment;

private:
    int m_position = 0;
};

} // namespace partwright::testing
