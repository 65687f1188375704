/*
 * Accepts a dragged local file and puts its path in the line edit. Drag answers and the drop
 * itself use the same test, DroppedFile, so a drag is accepted just when its drop would be. The
 * event handlers only forward and do not call the base class, so dropped text is not inserted.
 */
#include "FileNameEdit.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <optional>

namespace partwright::ui {

namespace {

// The path of the one local file that a drag carries, if it carries exactly
// one and that is no folder.
std::optional<QString> DroppedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = data->urls();
    // The count is tested first, as front() needs a non-empty list.
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return std::nullopt;
    const QString path = urls.front().toLocalFile();
    // A path that does not exist passes, since isDir() is false for it.
    if (path.isEmpty() || QFileInfo(path).isDir())
        return std::nullopt;
    return path;
}

} // namespace

FileNameEdit::FileNameEdit(QWidget* parent) : QLineEdit(parent) {
    setAcceptDrops(true);
}

void FileNameEdit::AnswerDrag(QDropEvent& event) const {
    if (DroppedFile(event.mimeData()))
        event.acceptProposedAction();
    else
        event.ignore();
}

void FileNameEdit::TakeDrop(QDropEvent& event) {
    const std::optional<QString> file = DroppedFile(event.mimeData());
    if (!file) {
        event.ignore();
        return;
    }
    // Replaces the whole text, not just a selection.
    setText(*file);
    event.acceptProposedAction();
}

void FileNameEdit::dragEnterEvent(QDragEnterEvent* event) {
    AnswerDrag(*event);
}

void FileNameEdit::dragMoveEvent(QDragMoveEvent* event) {
    AnswerDrag(*event);
}

void FileNameEdit::dropEvent(QDropEvent* event) {
    TakeDrop(*event);
}

} // namespace partwright::ui
