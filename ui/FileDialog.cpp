/*
 * Asks the user for one file to open and keeps the answer as the starting point for the next time.
 * SetFilter prepares Qt's entries; Execute starts from the remembered entry and file and replaces
 * them only on confirmation. A single test hook, shared by all instances, records each start and
 * can answer in place of the dialog.
 */
#include "FileDialog.h"

#include "Placement.h"

#include <QFileDialog>
#include <QShowEvent>

#include <optional>

namespace partwright::ui {

namespace {

struct Answer {
    bool confirm = false;
    QString fileName;
    int filterIndex = -1;
};

struct TestHook {
    std::optional<Answer> next;
    FileDialog::Start lastStart;
};

TestHook& Hook() {
    static TestHook hook;
    return hook;
}

// Qt separates patterns with spaces: "*.zip; *.z01" becomes "*.zip *.z01". Empty parts are
// dropped.
QString QtPatterns(const QString& patterns) {
    QStringList list = patterns.split(u';', Qt::SkipEmptyParts);
    for (QString& pattern : list) {
        pattern = pattern.trimmed();
        if (pattern == QLatin1String("*.*"))
            pattern = QStringLiteral("*");
    }
    return list.join(u' ');
}

// The open dialog, on the main window's screen, centred across, with a third
// of the free height above it and two thirds below.
class PlacedFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void showEvent(QShowEvent* event) override {
        QFileDialog::showEvent(event);
        const QWidget* owner = parentWidget();
        PlaceOnScreen(*this, owner != nullptr ? owner->screen() : screen(), 3);
    }
};

} // namespace

FileDialog::FileDialog(QObject* parent) : QObject(parent) {}

void FileDialog::SetFilter(const QString& filter) {
    m_nameFilters = ToNameFilters(filter);
}

QStringList FileDialog::ToNameFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList entries;
    // A last description without a pattern part is left out.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        const QString patterns = QtPatterns(parts[i + 1]);
        // The description usually shows its patterns already, as in
        // "Zip Files (*.zip)"; Qt reads the patterns from that group.
        const QString shown = QLatin1Char('(') + parts[i + 1] + QLatin1Char(')');
        // Compared with the patterns as given, before "*.*" is rewritten, so "All (*.*)|*.*"
        // becomes "All (*)" and "All|*.*" gives the same.
        if (description.endsWith(shown))
            description.chop(shown.size());
        else if (!description.isEmpty() && !description.endsWith(u' '))
            description += u' ';
        entries << description + QLatin1Char('(') + patterns + QLatin1Char(')');
    }
    return entries;
}

bool FileDialog::Execute(QWidget* parent) {
    // The remembered index may not fit a filter set since; it then falls back to 0. With no
    // entries it is 0 too, hence the size test before selectNameFilter.
    const int startIndex =
        (m_filterIndex >= 0 && m_filterIndex < m_nameFilters.size()) ? m_filterIndex : 0;
    TestHook& hook = Hook();
    hook.lastStart = Start{m_nameFilters, startIndex, m_fileName};

    if (hook.next) {
        const Answer answer = *hook.next;
        // Cleared before either return, so that a cancel is also used up; the answer was copied
        // first because reset() destroys it.
        hook.next.reset();
        if (!answer.confirm)
            return false;
        m_fileName = answer.fileName;
        m_filterIndex = answer.filterIndex >= 0 ? answer.filterIndex : startIndex;
        return true;
    }

    PlacedFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setSizeGripEnabled(true);
    dialog.setNameFilters(m_nameFilters);
    if (startIndex < m_nameFilters.size())
        dialog.selectNameFilter(m_nameFilters[startIndex]);
    if (!m_fileName.isEmpty())
        dialog.selectFile(m_fileName);
    // Returning here leaves the remembered file and entry untouched.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    m_fileName = dialog.selectedFiles().constFirst();
    // Found by its text, so of two equal entries the first is remembered; no match counts as entry
    // 0.
    const int chosen = m_nameFilters.indexOf(dialog.selectedNameFilter());
    m_filterIndex = chosen >= 0 ? chosen : 0;
    return true;
}

void FileDialog::SetNextAnswer(const QString& fileName, int filterIndex) {
    Hook().next = Answer{true, fileName, filterIndex};
}

void FileDialog::SetNextCancel() {
    Hook().next = Answer{false, QString(), -1};
}

FileDialog::Start FileDialog::LastStart() {
    return Hook().lastStart;
}

} // namespace partwright::ui
