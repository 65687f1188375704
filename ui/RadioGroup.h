#pragma once

#include <QGroupBox>

#include <vector>

class QRadioButton;

namespace partwright::ui {

// A framed group of radio buttons laid out in columns, exactly one of them
// selected. Only the selected button takes the focus by Tab; the arrow keys
// select the next or the previous one, round the end.
class RadioGroup : public QGroupBox {
    Q_OBJECT

public:
    RadioGroup(const QString& caption, const QStringList& items, int columns,
               QWidget* parent = nullptr);

    // The selected item's index, -1 when none is.
    int ItemIndex() const;
    void SetItemIndex(int index);
    QRadioButton* Button(int index) const { return m_buttons.at(index); }
    int Count() const { return static_cast<int>(m_buttons.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void LayOut();
    void UpdateFocusPolicies();

    std::vector<QRadioButton*> m_buttons;
    int m_columns;
};

} // namespace partwright::ui
