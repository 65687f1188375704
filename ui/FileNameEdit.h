#pragma once

#include <QLineEdit>

class QDropEvent;

namespace partwright::ui {

// The one-line box for the file name. A file dropped on it from a file
// manager puts the file's local path in it, as choosing the file would; a
// drop of anything else (text, a web address, a folder, several files)
// changes nothing. Nothing else happens until a button is pressed.
class FileNameEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit FileNameEdit(QWidget* parent = nullptr);

    // For the window around the box: answers a drag or a drop that reaches
    // the window elsewhere, as the box itself does.
    void AnswerDrag(QDropEvent& event) const;
    void TakeDrop(QDropEvent& event);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace partwright::ui
