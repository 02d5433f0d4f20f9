#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// Dates and times in a locale's own styles, as ICU formats them, in the system's time zone.
struct LocaleDateText {
    enum class Style { none, shortStyle, medium };

    LocaleDateText() = delete;

    // Without ICU's data for the locale, the locale's short forms stand in.
    static QString format(const QDateTime& date, const QLocale& locale, Style dateStyle,
                          Style timeStyle);
};
