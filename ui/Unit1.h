#pragma once

#include "FileNameEdit.h"

#include <QWidget>

#include <cstdint>

class QCheckBox;
class QGroupBox;
class QLabel;
class QToolButton;

namespace partwright::ui {
class AnimatedPicture;
class Bevel;
class BlockProgressBar;
class FileDialog;
class PictureBox;
class PresetComboBox;
class PushButton;
class RadioGroup;
class SpinEdit;
} // namespace partwright::ui

// The program's one window: the operation, the file, the segment size, the
// progress bar and the two pictures. Every control carries its object name.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    partwright::ui::RadioGroup* RadioGroup1;
    partwright::ui::FileNameEdit* Edit1;
    QLabel* Label1;
    QToolButton* SpeedButton1;
    partwright::ui::PushButton* Button1;
    partwright::ui::FileDialog* OpenDialog1;
    partwright::ui::BlockProgressBar* ProgressBar1;
    partwright::ui::PushButton* Button2;
    QGroupBox* GroupBox1;
    partwright::ui::PresetComboBox* ComboBox1;
    QLabel* Label2;
    QCheckBox* CheckBox1;
    QLabel* Label3;
    partwright::ui::SpinEdit* SpinEdit1;
    QLabel* Label4;
    partwright::ui::AnimatedPicture* Image1;
    partwright::ui::Bevel* Bevel1;
    partwright::ui::PictureBox* Image2;
    partwright::ui::Bevel* Bevel2;

    // The segment size in KB for the next split; set on every "Go !".
    std::int32_t SegmentSize = 0;

    // The signal that stopped the last split or join (SIGINT, SIGTERM,
    // SIGHUP), after which the window has closed; 0 while none has.
    int EndingSignal() const { return m_endingSignal; }

public slots:
    void FormCreate();
    void Button1Click();
    void SpeedButton1Click();
    void CheckBox1Click();
    void Button2Click();
    void Image2Click();

protected:
    void showEvent(QShowEvent* event) override;
    // A file dropped anywhere on the window goes into Edit1.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void RunGo();

    bool m_placed = false;
    int m_endingSignal = 0;
};

// The one window of the program, set by whoever creates it.
extern TForm1* Form1;
