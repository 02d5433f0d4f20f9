#pragma once

#include <QString>
#include <QUuid>
#include <optional>

// An identifier as files, file names and log lines all write it: the 36-character hyphenated
// form in upper case, without braces.
QString uuidText(const QUuid& id);

// Exactly that form, in either letter case. Braces, or any text before or after it (even a
// final line break), give none.
std::optional<QUuid> uuidFromText(const QString& text);
