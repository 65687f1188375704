#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace partwright::ui {

// The dialog that lets the user choose one file to open, which need not
// exist. For the run of the program it remembers the file chosen last and
// the filter entry that was selected when the user last confirmed.
class FileDialog : public QObject {
    Q_OBJECT

public:
    explicit FileDialog(QObject* parent = nullptr);

    // A filter of "description|pattern" pairs, all parts separated by "|",
    // patterns within a part by ";".
    void SetFilter(const QString& filter);
    // The filter in Qt's form: the entries, each "description (patterns)".
    QString QtFilter() const { return m_nameFilters.join(QStringLiteral(";;")); }

    // Runs the dialog, modal over parent; true when the user chose a file.
    bool Execute(QWidget* parent);
    // The full name of the file chosen last; empty before the first choice.
    QString FileName() const { return m_fileName; }

    // Turns a "description|pattern|..." filter into Qt's entries. "*.*"
    // means every file, as it does where such filters come from; here it
    // would miss the names without a dot, so it becomes "*".
    static QStringList ToNameFilters(const QString& filter);

    // What a dialog started with: its entries, the selected one, the file.
    struct Start {
        QStringList nameFilters;
        int filterIndex = 0;
        QString fileName;
    };

    // For tests: the next Execute() shows nothing, records how it started,
    // and confirms this file name with the given filter entry (-1: the one
    // it started with). Once only.
    static void SetNextAnswer(const QString& fileName, int filterIndex = -1);
    // For tests: the next Execute() records how it started and cancels.
    static void SetNextCancel();
    static Start LastStart();

private:
    QStringList m_nameFilters;
    QString m_fileName;
    int m_filterIndex = 0;
};

} // namespace partwright::ui
