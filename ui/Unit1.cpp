#include "Unit1.h"

#include "AnimatedPicture.h"
#include "Bevel.h"
#include "BlockProgressBar.h"
#include "DesignControls.h"
#include "FailureReport.h"
#include "FileDialog.h"
#include "FileNameEdit.h"
#include "MessageBox.h"
#include "Operation.h"
#include "PictureBox.h"
#include "Placement.h"
#include "PresetComboBox.h"
#include "PushButton.h"
#include "RadioGroup.h"
#include "SpinEdit.h"
#include "WindowFont.h"

#include <partwright/SegmentSizes.h>
#include <partwright/TextRules.h>

#include <QCheckBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QUrl>

#include <array>
#include <string>

#ifndef PARTWRIGHT_WEBSITE
#error "PARTWRIGHT_WEBSITE must name the maker's web site"
#endif

TForm1* Form1 = nullptr;

using namespace partwright::ui;

namespace {

constexpr const char* kCaption = "Quorvel - File Splitter";
constexpr int kClientWidth = 343;
constexpr int kClientHeight = 343;

struct Preset {
    const char* text;
    std::int32_t sizeKb;
};
// Compared in this order, exactly: case and blanks count.
constexpr std::array<Preset, 4> kPresets{{
    {"1.4 MB - Floppy Disk", 1400},
    {"2.8 MB - Common Email Size", 2800},
    {"5 MB - Good Email Size", 5120},
    {"10 MB - Good For Large Files", 10240},
}};

constexpr const char* kSplitFilter =
    "All Files (*.*)|*.*|Programs (*.exe)|*.exe|Zip Files (*.zip)|*.zip";
constexpr const char* kJoinFilter = "File Split Main (*.fsm)|*.fsm";

} // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromLatin1(kCaption));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    setFont(WindowFont());
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
    setAutoFillBackground(true);

    RadioGroup1 = Named(
        new RadioGroup(QStringLiteral(" What do you want to do? "),
                       {QStringLiteral("Split Files"), QStringLiteral("Join Files")}, 2, this),
        "RadioGroup1");
    RadioGroup1->setGeometry(96, 0, 241, 49);
    RadioGroup1->SetItemIndex(0);

    Edit1 = Named(new FileNameEdit(this), "Edit1");
    Edit1->setGeometry(96, 184, 213, 21);

    Label1 = MakeLabel("Label1", "File Name:", this, QRect(96, 168, 50, 13));

    SpeedButton1 = Named(new QToolButton(this), "SpeedButton1");
    SpeedButton1->setText(QStringLiteral("..."));
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton1->setGeometry(312, 184, 25, 21);

    Button1 = Named(new PushButton(QStringLiteral("Go !"), this), "Button1");
    Button1->setGeometry(96, 220, 113, 29);

    OpenDialog1 = Named(new FileDialog(this), "OpenDialog1");

    ProgressBar1 = Named(new BlockProgressBar(this), "ProgressBar1");
    ProgressBar1->setGeometry(96, 256, 241, 16);

    Button2 = Named(new PushButton(QStringLiteral("Close"), this), "Button2");
    Button2->setGeometry(224, 220, 113, 29);

    GroupBox1 = Named(new QGroupBox(QStringLiteral("Segment Sizes"), this), "GroupBox1");
    GroupBox1->setGeometry(96, 56, 241, 105);
    GroupBox1->setFocusPolicy(Qt::NoFocus);

    ComboBox1 = Named(new PresetComboBox(GroupBox1), "ComboBox1");
    ComboBox1->setGeometry(80, 24, 153, 21);
    for (const Preset& preset : kPresets)
        ComboBox1->addItem(QString::fromLatin1(preset.text));
    ComboBox1->setMaxVisibleItems(8);
    ComboBox1->setEditText(QString::fromLatin1(kPresets[0].text));

    Label2 = MakeLabel("Label2", "Predefined", GroupBox1, QRect(8, 28, 51, 13));

    CheckBox1 = Named(new QCheckBox(QStringLiteral("Custom Segment Size"), GroupBox1), "CheckBox1");
    CheckBox1->setGeometry(8, 50, 129, 17);

    Label3 = MakeLabel("Label3", "File Segment Size:", GroupBox1, QRect(8, 76, 87, 13));

    SpinEdit1 = Named(new SpinEdit(GroupBox1), "SpinEdit1");
    SpinEdit1->setGeometry(124, 72, 77, 22);

    Label4 = MakeLabel("Label4", "KB", GroupBox1, QRect(208, 76, 14, 13));

    Image1 = Named(new AnimatedPicture(QStringLiteral(":/pictures/animation.gif"), this), "Image1");
    Image1->setGeometry(0, 0, 81, 273);

    Bevel1 = Named(new Bevel(Bevel::Shape::LeftLine, this), "Bevel1");
    Bevel1->setGeometry(88, 0, 17, 273);

    Image2 = Named(new PictureBox(QStringLiteral(":/pictures/banner.jpg"), this), "Image2");
    Image2->setGeometry(16, 288, 313, 41);
    Image2->setCursor(Qt::PointingHandCursor);

    Bevel2 = Named(new Bevel(Bevel::Shape::Box, this), "Bevel2");
    Bevel2->setGeometry(8, 280, 329, 57);

    // The controls without a window of their own lie below all others, the
    // banner over its frame: lowering each to the bottom in reverse order
    // leaves Bevel2 lowest.
    for (QWidget* windowless : {static_cast<QWidget*>(Image2), static_cast<QWidget*>(Bevel1),
                                static_cast<QWidget*>(Image1), static_cast<QWidget*>(SpeedButton1),
                                static_cast<QWidget*>(Label1), static_cast<QWidget*>(Bevel2)})
        windowless->lower();
    for (QWidget* label : {Label2, Label3, Label4})
        label->lower();
    SetBuddy(Label1, Edit1);
    SetBuddy(Label2, ComboBox1);
    SetBuddy(Label3, SpinEdit1);

    // Tab runs through the selected operation, the name, the two buttons and
    // then the size controls; Qt skips the disabled ones.
    QWidget::setTabOrder(RadioGroup1->Button(0), RadioGroup1->Button(1));
    QWidget::setTabOrder(RadioGroup1->Button(1), Edit1);
    QWidget::setTabOrder(Edit1, Button1);
    QWidget::setTabOrder(Button1, Button2);
    QWidget::setTabOrder(Button2, ComboBox1);
    QWidget::setTabOrder(ComboBox1, CheckBox1);
    QWidget::setTabOrder(CheckBox1, SpinEdit1);

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(CheckBox1, &QCheckBox::clicked, this, &TForm1::CheckBox1Click);
    connect(Image2, &PictureBox::clicked, this, &TForm1::Image2Click);

    // A file dropped on the window, wherever, lands in Edit1; the other
    // fields take no drops of their own, so that a file's address never
    // becomes their text.
    setAcceptDrops(true);
    ComboBox1->lineEdit()->setAcceptDrops(false);
    SpinEdit1->Field()->setAcceptDrops(false);

    // The unchecked box's enabled states.
    CheckBox1Click();

    RadioGroup1->Button(RadioGroup1->ItemIndex())->setFocus(Qt::OtherFocusReason);

    FormCreate();
}

TForm1::~TForm1() {
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::FormCreate() {
    SegmentSize = partwright::kDefaultSegmentSize;
}

void TForm1::Button1Click() {
    // A press that waited in the queue while the stopped operation ran
    // starts nothing: the program is ending.
    if (m_endingSignal != 0)
        return;
    // Qt is built without exceptions: none may leave a handler. What the
    // operation does not catch itself goes to the general failure report,
    // and the handler ends there.
    try {
        RunGo();
    } catch (...) {
        ReportCurrentFailure();
    }
}

void TForm1::RunGo() {
    if (CheckBox1->isChecked()) {
        SegmentSize = SpinEdit1->Value();
    } else {
        const QString text = ComboBox1->currentText();
        for (const Preset& preset : kPresets) {
            if (text == QLatin1String(preset.text)) {
                SegmentSize = preset.sizeKb;
                break;
            }
        }
    }

    const std::string fileName = QFile::encodeName(Edit1->text()).toStdString();
    if (partwright::Trim(fileName).empty()) {
        MessageBox::Show(partwright::MessageKind::Error, QStringLiteral("No File Selected!"));
        return;
    }

    const OperationOutcome outcome =
        RunOperation(RadioGroup1->ItemIndex() == 0 ? Operation::Split : Operation::Join, fileName,
                     SegmentSize, *ProgressBar1);
    m_endingSignal = outcome.endingSignal;
    if (m_endingSignal != 0) {
        close(); // the program ends by the signal once the message loop has
    } else if (outcome.done) {
        Edit1->clear();
        ProgressBar1->SetPosition(0);
    }
}

void TForm1::SpeedButton1Click() {
    OpenDialog1->SetFilter(
        QString::fromLatin1(RadioGroup1->ItemIndex() == 0 ? kSplitFilter : kJoinFilter));
    if (OpenDialog1->Execute(this))
        Edit1->setText(OpenDialog1->FileName());
}

void TForm1::CheckBox1Click() {
    const bool custom = CheckBox1->isChecked();
    Label2->setEnabled(!custom);
    ComboBox1->setEnabled(!custom);
    Label3->setEnabled(custom);
    Label4->setEnabled(custom);
    SpinEdit1->setEnabled(custom);
}

void TForm1::Button2Click() {
    close();
}

void TForm1::Image2Click() {
    // The address is fixed at build time; nothing from outside picks what
    // runs. Whether a browser opened is not looked at.
    QDesktopServices::openUrl(QUrl(QStringLiteral(PARTWRIGHT_WEBSITE)));
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    Edit1->AnswerDrag(*event);
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
    Edit1->AnswerDrag(*event);
}

void TForm1::dropEvent(QDropEvent* event) {
    Edit1->TakeDrop(*event);
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_placed) {
        m_placed = true;
        PlaceOnScreen(*this, screen());
    }
}
