#pragma once

#include <QProgressBar>

#include <memory>

class QStyle;

namespace partwright::ui {

// A horizontal progress bar of 0..100, drawn in blocks, that holds a position
// set outside its range at the nearer end.
class BlockProgressBar : public QProgressBar {
    Q_OBJECT

public:
    static constexpr int kMinimum = 0;
    static constexpr int kMaximum = 100;

    explicit BlockProgressBar(QWidget* parent = nullptr);
    ~BlockProgressBar() override;

    int Position() const { return value(); }
    void SetPosition(int position);
    // Draws the bar at once, without waiting for the event loop; does nothing
    // when the bar already shows its position, so that callers may ask after
    // every small step.
    void RepaintNow();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<QStyle> m_blockStyle;
    int m_paintedPosition = -1;
};

} // namespace partwright::ui
