#pragma once

#include <QProgressBar>

namespace partwright::ui {

// A horizontal progress bar of 0..100, drawn as a row of blocks in a sunken
// frame, that holds a position set outside its range at the nearer end.
class BlockProgressBar : public QProgressBar {
    Q_OBJECT

public:
    explicit BlockProgressBar(QWidget* parent = nullptr);

    int Position() const { return value(); }
    void SetPosition(int position);
    // Draws the bar at once, without waiting for the event loop; does nothing
    // when the bar already shows its position, so that callers may ask after
    // every small step.
    void RepaintNow();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_paintedPosition = -1;
};

} // namespace partwright::ui
