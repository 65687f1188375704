#pragma once

// What a split or join of the window that a signal stopped may leave, judged
// from its folder, and the moments at which to send the signal.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace stopped {

// A source of 24 MiB in segments of 1 KB: 24,576 of them, a copy that takes
// long enough for a signal to come while it runs.
constexpr int kSegmentKb = 1;
constexpr qsizetype kSegmentBytes = kSegmentKb * 1024;
constexpr qsizetype kSourceBytes = 24 * 1024 * 1024;

inline QByteArray SomeBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every name in folder, hidden ones too.
inline QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// Empty when folder holds the source under name, whole, and of its set only
// whole segments of kSegmentBytes (the finished ones), no main file and
// nothing else; otherwise what is wrong.
inline QString OnlyFinishedSegments(const QString& folder, const QString& name,
                                    const QByteArray& source) {
    QString wrong;
    int segments = 0;
    for (const QString& entry : Entries(folder)) {
        const QString path = QDir(folder).filePath(entry);
        if (entry == name) {
            if (ReadFile(path) != source)
                wrong += QStringLiteral("the source changed; ");
            continue;
        }
        const QString prefix = name + u'.';
        bool isNumber = false;
        const qsizetype number =
            entry.startsWith(prefix) && entry.endsWith(QLatin1String(".fss"))
                ? entry.mid(prefix.size(), entry.size() - prefix.size() - 4).toLongLong(&isNumber)
                : 0;
        if (!isNumber || number < 1) {
            wrong += entry + QStringLiteral(" is left; ");
            continue;
        }
        ++segments;
        if (ReadFile(path) != source.mid((number - 1) * kSegmentBytes, kSegmentBytes))
            wrong += entry + QStringLiteral(" is not whole; ");
    }
    if (segments == 0)
        wrong += QStringLiteral("no segment is left, though the first was there; ");
    return wrong;
}

// Empty when folder holds exactly these files with these bytes; otherwise
// what differs.
inline QString Holds(const QString& folder, const QMap<QString, QByteArray>& files) {
    QString wrong;
    const QStringList entries = Entries(folder);
    for (const QString& entry : entries) {
        if (!files.contains(entry))
            wrong += entry + QStringLiteral(" is left; ");
        else if (ReadFile(QDir(folder).filePath(entry)) != files.value(entry))
            wrong += entry + QStringLiteral(" changed; ");
    }
    for (const QString& name : files.keys()) {
        if (!entries.contains(name))
            wrong += name + QStringLiteral(" is gone; ");
    }
    return wrong;
}

// The files of folder with their bytes, to compare with later.
inline QMap<QString, QByteArray> Contents(const QString& folder) {
    QMap<QString, QByteArray> files;
    for (const QString& entry : Entries(folder))
        files.insert(entry, ReadFile(QDir(folder).filePath(entry)));
    return files;
}

// Whether process holds a file open in folder other than those named: the
// new file that a join writes, with a hidden name or none at all.
inline bool WritesNewFileIn(pid_t process, const QString& folder, const QStringList& known) {
    const std::string inside = QFileInfo(folder).canonicalFilePath().toStdString() + '/';
    std::error_code error;
    const std::filesystem::path descriptors = "/proc/" + std::to_string(process) + "/fd";
    for (const auto& fd : std::filesystem::directory_iterator(descriptors, error)) {
        // A descriptor closed meanwhile has no target any more.
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        if (!error && target.starts_with(inside) &&
            !known.contains(QString::fromStdString(target.substr(inside.size()))))
            return true;
    }
    return false;
}

} // namespace stopped
