#pragma once

#include <QString>
#include <QUuid>
#include <optional>
#include <string>
#include <string_view>

// An identifier as files, file names and log lines all write it: the 36-character hyphenated
// form in upper case, without braces.
QString uuidText(const QUuid& id);
// The same text as UTF-8, as JSON documents hold it.
std::string uuidUtf8Text(const QUuid& id);

// Exactly that form, in either letter case. Braces, or any text before or after it (even a
// final line break), give none.
std::optional<QUuid> uuidFromText(const QString& text);
// The same read from UTF-8 text, as JSON documents hold it.
std::optional<QUuid> uuidFromText(std::string_view text);
