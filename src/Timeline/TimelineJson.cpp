#include "Timeline/TimelineJson.h"

#include "Platform/JsonDecodeError.h"
#include "Platform/JsonFields.h"
#include "Platform/UuidText.h"

#include <QRegularExpression>
#include <cmath>
#include <nlohmann/json.hpp>

namespace TimelineJson {

namespace {

// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch.
constexpr qint64 referenceDateMilliseconds = 978307200000LL;

[[noreturn]] void fail(const char* key, const char* problem) {
    throw JsonDecodeError(std::string("\"") + key + "\" " + problem);
}

} // namespace

const nlohmann::json& required(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        throw JsonDecodeError(std::string("missing key \"") + key + "\"");
    }
    if (found->is_null()) {
        fail(key, "is null");
    }
    return *found;
}

bool requiredBool(const nlohmann::json& object, const char* key) {
    const auto& value = required(object, key);
    if (!value.is_boolean()) {
        fail(key, "is not a Boolean");
    }
    return value.get<bool>();
}

QString requiredString(const nlohmann::json& object, const char* key) {
    const auto& value = required(object, key);
    if (!value.is_string()) {
        fail(key, "is not text");
    }
    return QString::fromStdString(value.get<std::string>());
}

QUuid requiredUuid(const nlohmann::json& object, const char* key) {
    const auto id = uuidFromText(requiredString(object, key));
    if (!id) {
        fail(key, "is not a UUID");
    }
    return *id;
}

QByteArray requiredBase64(const nlohmann::json& object, const char* key) {
    const auto& value = required(object, key);
    if (!value.is_string()) {
        fail(key, "is not Base64 text");
    }
    auto decoded = JsonFields::decodeBase64(value.get_ref<const std::string&>());
    if (!decoded) {
        fail(key, "is not Base64 text");
    }
    return *std::move(decoded);
}

std::optional<bool> optionalBool(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    if (!found->is_boolean()) {
        fail(key, "is not a Boolean");
    }
    return found->get<bool>();
}

std::optional<QString> optionalString(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    if (!found->is_string()) {
        fail(key, "is not text");
    }
    return QString::fromStdString(found->get<std::string>());
}

std::optional<QUuid> optionalUuid(const nlohmann::json& object, const char* key) {
    const auto text = optionalString(object, key);
    if (!text) {
        return std::nullopt;
    }
    const auto id = uuidFromText(*text);
    if (!id) {
        fail(key, "is not a UUID");
    }
    return id;
}

std::optional<double> optionalNumber(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    if (!found->is_number()) {
        fail(key, "is not a number");
    }
    return found->get<double>();
}

std::optional<QDateTime> optionalDate(const nlohmann::json& object, const char* key,
                                      JsonDateForm form) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    switch (form) {
    case JsonDateForm::iso8601: {
        if (!found->is_string()) {
            fail(key, "is not an ISO 8601 date");
        }
        const auto date = dateFromIso8601(QString::fromStdString(found->get<std::string>()));
        if (!date) {
            fail(key, "is not an ISO 8601 date");
        }
        return date;
    }
    case JsonDateForm::secondsSince2001: {
        if (!found->is_number()) {
            fail(key, "is not a number of seconds");
        }
        const double seconds = found->get<double>();
        // Beyond about ±290 million years the milliseconds no longer fit QDateTime.
        if (!std::isfinite(seconds) || std::fabs(seconds) > 9.0e12) {
            fail(key, "is out of range");
        }
        const auto milliseconds = static_cast<qint64>(std::llround(seconds * 1000.0));
        return QDateTime::fromMSecsSinceEpoch(referenceDateMilliseconds + milliseconds, Qt::UTC);
    }
    }
    return std::nullopt;
}

std::string base64Text(const QByteArray& bytes) {
    return bytes.toBase64().toStdString();
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

nlohmann::json dateJson(const QDateTime& date, JsonDateForm form) {
    switch (form) {
    case JsonDateForm::iso8601:
        return utf8(iso8601Text(date));
    case JsonDateForm::secondsSince2001:
        return static_cast<double>(date.toMSecsSinceEpoch() - referenceDateMilliseconds) / 1000.0;
    }
    return nullptr;
}

QString iso8601Text(const QDateTime& date) {
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

// The form must match the whole text: a pattern ending in "$" would also match before a final
// line break, and the text would then pass with that break after it.
std::optional<QDateTime> dateFromIso8601(const QString& text) {
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral(
        R"((\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(Z|([+-])(\d{2}):?(\d{2})))")));
    const auto match = form.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(),
                    match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(),
                     match.captured(6).toInt());
    if (!day.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    int offsetSeconds = 0;
    if (match.captured(7) != QLatin1String("Z")) {
        const int hours = match.captured(9).toInt();
        const int minutes = match.captured(10).toInt();
        if (hours > 23 || minutes > 59) {
            return std::nullopt;
        }
        offsetSeconds = (hours * 3600 + minutes * 60) * (match.captured(8) == "-" ? -1 : 1);
    }
    return QDateTime(day, time, Qt::OffsetFromUTC, offsetSeconds).toUTC();
}

} // namespace TimelineJson
