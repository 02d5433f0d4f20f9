#pragma once

#include "Timeline/JsonDateForm.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

// The small readers and writers the timeline records share. Every reader throws
// JsonDecodeError naming the key when a value is missing or has the wrong JSON type; an
// optional key that is absent or null reads as none.
namespace TimelineJson {

const nlohmann::json& required(const nlohmann::json& object, const char* key);
bool requiredBool(const nlohmann::json& object, const char* key);
QString requiredString(const nlohmann::json& object, const char* key);
QUuid requiredUuid(const nlohmann::json& object, const char* key);
QByteArray requiredBase64(const nlohmann::json& object, const char* key);

std::optional<bool> optionalBool(const nlohmann::json& object, const char* key);
std::optional<QString> optionalString(const nlohmann::json& object, const char* key);
std::optional<QUuid> optionalUuid(const nlohmann::json& object, const char* key);
std::optional<double> optionalNumber(const nlohmann::json& object, const char* key);
std::optional<QDateTime> optionalDate(const nlohmann::json& object, const char* key,
                                      JsonDateForm form);

std::string base64Text(const QByteArray& bytes);
std::string utf8(const QString& text);

nlohmann::json dateJson(const QDateTime& date, JsonDateForm form);
// "2024-03-05T14:07:09Z" (UTC, whole seconds) and its reader, which also takes a "+HH:MM"
// offset but no fractional seconds.
QString iso8601Text(const QDateTime& date);
std::optional<QDateTime> dateFromIso8601(const QString& text);

} // namespace TimelineJson
