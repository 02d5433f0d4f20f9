#pragma once

#include "Timeline/JsonDateForm.h"

#include <QDateTime>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// The dates of the timeline records, in either of the two forms a timeline document takes.
// Every other field goes through JsonFields.
namespace TimelineJson {

// Absent or null reads as none; a value of the wrong form throws JsonDecodeError naming the key.
std::optional<QDateTime> optionalDate(const nlohmann::json& object, const char* key,
                                      JsonDateForm form);
nlohmann::json dateJson(const QDateTime& date, JsonDateForm form);

// "2024-03-05T14:07:09Z" (UTC, whole seconds) and its reader, which also takes a "+HH:MM"
// offset but no fractional seconds.
QString iso8601Text(const QDateTime& date);
std::optional<QDateTime> dateFromIso8601(const QString& text);

} // namespace TimelineJson
