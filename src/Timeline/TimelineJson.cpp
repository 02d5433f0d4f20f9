#include "Timeline/TimelineJson.h"

#include "Platform/JsonFields.h"

#include <QRegularExpression>
#include <cmath>
#include <nlohmann/json.hpp>

namespace TimelineJson {

namespace {

// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch.
constexpr qint64 referenceDateMilliseconds = 978307200000LL;

} // namespace

std::optional<QDateTime> optionalDate(const nlohmann::json& object, const char* key,
                                      JsonDateForm form) {
    switch (form) {
    case JsonDateForm::iso8601: {
        const std::optional<QString> text = JsonFields::optional<QString>(object, key);
        if (!text) {
            return std::nullopt;
        }
        const auto date = dateFromIso8601(*text);
        if (!date) {
            JsonFields::refuse(key, "an ISO 8601 date");
        }
        return date;
    }
    case JsonDateForm::secondsSince2001: {
        const std::optional<double> number = JsonFields::optional<double>(object, key);
        if (!number) {
            return std::nullopt;
        }
        const double seconds = *number;
        // Beyond about ±290 million years the milliseconds no longer fit QDateTime.
        if (!std::isfinite(seconds) || std::fabs(seconds) > 9.0e12) {
            JsonFields::refuse(key, "a number of seconds within range");
        }
        const auto milliseconds = static_cast<qint64>(std::llround(seconds * 1000.0));
        return QDateTime::fromMSecsSinceEpoch(referenceDateMilliseconds + milliseconds, Qt::UTC);
    }
    }
    return std::nullopt;
}

nlohmann::json dateJson(const QDateTime& date, JsonDateForm form) {
    switch (form) {
    case JsonDateForm::iso8601:
        return JsonFields::text(iso8601Text(date));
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
