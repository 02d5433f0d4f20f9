#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

// The lines of a captured log that begin with any of the prefixes, in order.
inline QStringList linesStartingWith(const QStringList& log, const QStringList& prefixes) {
    QStringList lines;
    for (const QString& line : log) {
        for (const QString& prefix : prefixes) {
            if (line.startsWith(prefix)) {
                lines << line;
                break;
            }
        }
    }
    return lines;
}

// The lines of a log file, each ended by a newline. A last line without its newline was torn
// and is left out; `torn` tells whether there was one. A missing file has no lines.
inline QStringList logFileLines(const QString& path, bool* torn = nullptr) {
    QFile file(path);
    if (torn != nullptr) {
        *torn = false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QString text = QString::fromUtf8(file.readAll());
    QStringList lines = text.split(QLatin1Char('\n'));
    if (torn != nullptr) {
        *torn = !lines.last().isEmpty();
    }
    lines.removeLast();
    return lines;
}
