#pragma once

#include <partwright/SegmentSizes.h>

#include <QWidget>

#include <cstdint>

class QLineEdit;
class QToolButton;

namespace partwright::ui {

// An edit field with up and down buttons at its right that holds a whole
// number. The text may hold anything (paste is not filtered); Value() reads it
// with the same integer syntax as a main file's count line.
class SpinEdit : public QWidget {
    Q_OBJECT

public:
    static constexpr std::int32_t MinValue = partwright::kSmallestSegmentSize;
    static constexpr std::int32_t MaxValue = partwright::kLargestSegmentSize;
    static constexpr std::int32_t Increment = 1;
    static constexpr int kRepeatDelayMs = 400;
    static constexpr int kRepeatIntervalMs = 100;

    explicit SpinEdit(QWidget* parent = nullptr);

    // The text as a number, MinValue when it is none; no range check, so
    // "0" reads 0.
    std::int32_t Value() const;
    // Brings value into MinValue..MaxValue and writes it as decimal text.
    void SetValue(std::int64_t value);

    QString Text() const;
    QLineEdit* Field() const { return m_field; }
    QToolButton* UpButton() const { return m_up; }
    QToolButton* DownButton() const { return m_down; }

    // One step up or down from the value read.
    void StepBy(int steps);

signals:
    // A typed character was dropped (and the beep sounded).
    void characterRejected();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayOut();

    QLineEdit* m_field;
    QToolButton* m_up;
    QToolButton* m_down;
};

} // namespace partwright::ui
