#pragma once

#include <QString>
#include <QUuid>

// An id the way the program's log lines write it: upper case, without braces.
inline QString idText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}
