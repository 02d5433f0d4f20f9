/*
 * Formats a date through ICU, using a language tag built from the QLocale and the system's time
 * zone. If ICU cannot open a formatter or write the text, Qt's short forms in local time are used
 * instead. Both routes leave out a part whose style is none.
 */
#include "Platform/LocaleDateText.h"

#include <QTimeZone>
#include <array>
#include <memory>
#include <unicode/udat.h>

namespace {

// The locale as a BCP 47 tag with every part Qt knows, e.g. "ru-Cyrl-RU": ICU then picks the
// same data QLocale stands for (QLocale::name() would drop the script).
QByteArray icuLocaleId(const QLocale& locale) {
    QString tag = QLocale::languageToCode(locale.language());
    if (locale.script() != QLocale::AnyScript) {
        tag += u'-' + QLocale::scriptToCode(locale.script());
    }
    if (locale.territory() != QLocale::AnyTerritory) {
        tag += u'-' + QLocale::territoryToCode(locale.territory());
    }
    return tag.toLatin1();
}

struct DateFormatCloser {
    void operator()(UDateFormat* format) const { udat_close(format); }
};

UDateFormatStyle icuStyle(LocaleDateText::Style style) {
    switch (style) {
    case LocaleDateText::Style::none:
        return UDAT_NONE;
    case LocaleDateText::Style::shortStyle:
        return UDAT_SHORT;
    case LocaleDateText::Style::medium:
        return UDAT_MEDIUM;
    }
    // Reached only by a value outside the enumeration; the cases above cover every named style.
    return UDAT_NONE;
}

// Medium is not told apart from short here: any style but none gives the short form. With both
// styles none the result is empty.
QString fallback(const QDateTime& date, const QLocale& locale, LocaleDateText::Style dateStyle,
                 LocaleDateText::Style timeStyle) {
    const QDateTime local = date.toLocalTime();
    QStringList parts;
    if (dateStyle != LocaleDateText::Style::none) {
        parts << locale.toString(local.date(), QLocale::ShortFormat);
    }
    if (timeStyle != LocaleDateText::Style::none) {
        parts << locale.toString(local.time(), QLocale::ShortFormat);
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

QString LocaleDateText::format(const QDateTime& date, const QLocale& locale, Style dateStyle,
                               Style timeStyle) {
    // The zone is named explicitly so that ICU's day is the one Qt counts as local.
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    // ICU takes the zone as UTF-16. The string has a name so that the buffer from utf16() is still
    // alive while udat_open reads it.
    const QString zoneText = QString::fromLatin1(zone);
    UErrorCode status = U_ZERO_ERROR;
    // udat_open takes the time style before the date style. An empty zone is passed as null, which
    // makes ICU use its default zone.
    const std::unique_ptr<UDateFormat, DateFormatCloser> format(udat_open(
        icuStyle(timeStyle), icuStyle(dateStyle), icuLocaleId(locale).constData(),
        zone.isEmpty() ? nullptr : reinterpret_cast<const UChar*>(zoneText.utf16()),
        zone.isEmpty() ? 0 : static_cast<int32_t>(zoneText.size()), nullptr, -1, &status));
    if (U_SUCCESS(status) && format) {
        std::array<UChar, 128> buffer{};
        const auto udate = static_cast<UDate>(date.toMSecsSinceEpoch());
        const int32_t length = udat_format(format.get(), udate, buffer.data(),
                                           static_cast<int32_t>(buffer.size()), nullptr, &status);
        // Text longer than the 128 units sets an overflow error, so it also ends in the fallback.
        // The returned length bounds the string, so no terminator is needed.
        if (U_SUCCESS(status)) {
            return QString(reinterpret_cast<const QChar*>(buffer.data()), length);
        }
    }
    return fallback(date, locale, dateStyle, timeStyle);
}
