#pragma once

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
