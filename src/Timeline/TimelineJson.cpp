/*
 * Writes and reads dates either as ISO 8601 text or as a number of seconds since 2001; the caller
 * has to pass the same form on both sides. Text is read in two steps: dateFields checks the
 * layout, then dateFromIso8601 checks the ranges and converts to UTC. The text form drops
 * fractions of a second, while the numeric form keeps milliseconds.
 */
#include "Timeline/TimelineJson.h"

#include "Platform/JsonFields.h"

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

namespace TimelineJson {

namespace {

// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch.
constexpr qint64 referenceDateMilliseconds = 978307200000LL;

// "2024-03-05T14:07:09Z", digit by digit, for the years four digits hold: a project writes a date
// for every version, and Qt's formatting goes through the locale machinery for each. None for
// other years and invalid dates, which take Qt's way.
std::optional<std::array<char, 20>> iso8601Characters(const QDateTime& date) {
    // Converted before the year is checked, because the offset can change it: 2024-01-01 00:30 at
    // +01:00 lies in 2023 in UTC.
    const QDateTime utc = date.toUTC();
    const QDate day = utc.date();
    const QTime time = utc.time();
    if (!utc.isValid() || day.year() < 1 || day.year() > 9999) {
        return std::nullopt;
    }
    // The six puts below fill it exactly, 5 + 5 × 3 = 20 characters. There is no terminating zero,
    // so users must pass the size along.
    std::array<char, 20> text{};
    char* at = text.data();
    const auto put = [&](int value, int count, char after) {
        // Filled from the last digit to the first, which pads with zeros: 7 in two places becomes
        // "07".
        for (int i = count - 1; i >= 0; --i) {
            at[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        at += count;
        *at++ = after;
    };
    put(day.year(), 4, '-');
    put(day.month(), 2, '-');
    put(day.day(), 2, 'T');
    put(time.hour(), 2, ':');
    put(time.minute(), 2, ':');
    put(time.second(), 2, 'Z');
    return text;
}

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
            // Text that is present but unreadable is an error, unlike an absent key, which reads
            // as none.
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
        // The check above must come first, as llround has no defined result for infinity or NaN.
        // Rounding matters because a product such as 1.001 × 1000 can land just below the whole
        // millisecond.
        const auto milliseconds = static_cast<qint64>(std::llround(seconds * 1000.0));
        return QDateTime::fromMSecsSinceEpoch(referenceDateMilliseconds + milliseconds, Qt::UTC);
    }
    }
    return std::nullopt;
}

nlohmann::json dateJson(const QDateTime& date, JsonDateForm form) {
    switch (form) {
    case JsonDateForm::iso8601:
        if (const auto text = iso8601Characters(date)) {
            return std::string(text->data(), text->size());
        }
        return JsonFields::text(iso8601Text(date));
    case JsonDateForm::secondsSince2001:
        // Dates before 2001 come out negative, and half a second after the reference date is 0.5.
        return static_cast<double>(date.toMSecsSinceEpoch() - referenceDateMilliseconds) / 1000.0;
    }
    return nullptr;
}

QString iso8601Text(const QDateTime& date) {
    if (const auto text = iso8601Characters(date)) {
        return QString::fromLatin1(text->data(), static_cast<qsizetype>(text->size()));
    }
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

namespace {

// The fields of "YYYY-MM-DDTHH:MM:SS" with "Z", "+HH:MM" or "+HHMM" after it (digits are ASCII
// digits); none where the text has another form. The form must fill the whole text: a final line
// break after it is another form too.
struct DateFields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int offsetSign = 0; // 0 for "Z"
    int offsetHours = 0;
    int offsetMinutes = 0;
};

std::optional<DateFields> dateFields(const QString& text) {
    const qsizetype length = text.size();
    // Does not check the length itself: the caller must know that all the places it asks for
    // exist.
    const auto digits = [&](qsizetype from, int count) -> std::optional<int> {
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t unit = text[i].unicode();
            if (unit < u'0' || unit > u'9') {
                return std::nullopt;
            }
            value = value * 10 + (unit - u'0');
        }
        return value;
    };
    const auto is = [&](qsizetype at, char16_t unit) { return text[at].unicode() == unit; };
    // The length is tested first so that the indexed reads after it stay inside the text; 20 is
    // the length of the shortest accepted form, the one with "Z".
    if (length < 20 || !is(4, u'-') || !is(7, u'-') || !is(10, u'T') || !is(13, u':') ||
        !is(16, u':')) {
        return std::nullopt;
    }
    const auto year = digits(0, 4);
    const auto month = digits(5, 2);
    const auto day = digits(8, 2);
    const auto hour = digits(11, 2);
    const auto minute = digits(14, 2);
    const auto second = digits(17, 2);
    if (!year || !month || !day || !hour || !minute || !second) {
        return std::nullopt;
    }
    // The offset fields keep their zeros, which is already right for "Z".
    DateFields fields{*year, *month, *day, *hour, *minute, *second};
    if (length == 20 && is(19, u'Z')) {
        return fields;
    }
    // Only these two lengths can hold an offset, so trailing characters and fractional seconds are
    // turned away here or by the sign check below.
    if (length != 24 && length != 25) {
        return std::nullopt;
    }
    if (!is(19, u'+') && !is(19, u'-')) {
        return std::nullopt;
    }
    // "+HH:MM" makes 25 characters with the minutes at 23; "+HHMM" makes 24 with the minutes at
    // 22.
    const qsizetype minutesAt = length == 25 ? 23 : 22;
    if (length == 25 && !is(22, u':')) {
        return std::nullopt;
    }
    const auto offsetHours = digits(20, 2);
    const auto offsetMinutes = digits(minutesAt, 2);
    if (!offsetHours || !offsetMinutes) {
        return std::nullopt;
    }
    fields.offsetSign = is(19, u'-') ? -1 : 1;
    fields.offsetHours = *offsetHours;
    fields.offsetMinutes = *offsetMinutes;
    return fields;
}

} // namespace

std::optional<QDateTime> dateFromIso8601(const QString& text) {
    const std::optional<DateFields> fields = dateFields(text);
    if (!fields) {
        return std::nullopt;
    }
    const QDate day(fields->year, fields->month, fields->day);
    const QTime time(fields->hour, fields->minute, fields->second);
    // Digits in the right places can still name no real moment, such as February 30 or hour 24.
    if (!day.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    int offsetSeconds = 0;
    if (fields->offsetSign != 0) {
        if (fields->offsetHours > 23 || fields->offsetMinutes > 59) {
            return std::nullopt;
        }
        // The sign covers hours and minutes together: "-05:30" is -(18000 + 1800) = -19800
        // seconds. With it, 12:00 becomes 17:30 UTC.
        offsetSeconds =
            (fields->offsetHours * 3600 + fields->offsetMinutes * 60) * fields->offsetSign;
    }
    return QDateTime(day, time, Qt::OffsetFromUTC, offsetSeconds).toUTC();
}

} // namespace TimelineJson
