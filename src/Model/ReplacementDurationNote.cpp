/*
 * Words a difference in picture length as a clock time with a longer or shorter ending, in Russian
 * or English.
 */
#include "Model/ReplacementDurationNote.h"

#include "Platform/NumberText.h"

#include <cmath>
#include <cstdint>

QString ReplacementDurationNote::clockText(double seconds) {
    // Rounding comes before the split, so 59.6 becomes 60 and reads 1:00, and 3599.5 becomes 3600
    // and reads 1:00:00.
    const auto whole = static_cast<int64_t>(std::llround(seconds));
    if (whole < 3600) {
        return QString::number(whole / 60) + QLatin1Char(':') +
               NumberText::zeroPadded(whole % 60, 2);
    }
    return QString::number(whole / 3600) + QLatin1Char(':') +
           NumberText::zeroPadded(whole / 60 % 60, 2) + QLatin1Char(':') +
           NumberText::zeroPadded(whole % 60, 2);
}

QString ReplacementDurationNote::text(AppLanguage language) const {
    // The sign is dropped here and carried by the wording; a zero difference reads as longer.
    const QString clock = clockText(std::fabs(deltaSeconds));
    const bool shorter = deltaSeconds < 0;
    if (language == AppLanguage::russian) {
        return QStringLiteral("на ") + clock +
               (shorter ? QStringLiteral(" короче прежней картинки")
                        : QStringLiteral(" длиннее прежней картинки"));
    }
    return clock + (shorter ? QStringLiteral(" shorter than the previous picture")
                            : QStringLiteral(" longer than the previous picture"));
}
