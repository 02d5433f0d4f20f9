#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cmath>

// A process's resident memory in MB (VmRSS of /proc/PID/status); NaN where it cannot be read.
inline double residentMegabytes(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return NAN;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
        }
    }
    return NAN;
}
