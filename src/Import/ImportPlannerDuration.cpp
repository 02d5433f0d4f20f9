/*
 * Writes a duration as hours, minutes and seconds, and the signed difference between a version and
 * its slot's active version. The difference reuses the duration format for its size and adds its
 * own sign.
 */
#include "Import/ImportPlannerDuration.h"

#include "Import/ImportPlanSlot.h"
#include "Platform/NumberText.h"

#include <cmath>
#include <cstdint>

QString ImportPlannerDuration::text(std::optional<double> seconds) {
    // Far beyond any movie, yet safely inside 64-bit whole seconds.
    constexpr double largestCountable = 1e15;
    // Must precede the cast below: converting NaN or a value out of range to an integer is
    // undefined.
    if (!seconds || !std::isfinite(*seconds) || std::fabs(*seconds) > largestCountable) {
        return QStringLiteral("\u2014");
    }
    // Rounding before the split carries over: 59.5 gives 60 and "0:01:00", never 60 in the seconds
    // field.
    const int64_t total = static_cast<int64_t>(std::round(*seconds));
    const QString sign = total < 0 ? QStringLiteral("-") : QString();
    const int64_t s = total < 0 ? -total : total;
    return sign + QString::number(s / 3600) + QLatin1Char(':') +
           NumberText::zeroPadded((s % 3600) / 60, 2) + QLatin1Char(':') +
           NumberText::zeroPadded(s % 60, 2);
}

std::optional<QString> ImportPlannerDuration::delta(const ImportPlanRow& row,
                                                    const ImportPlanSlot& slot) {
    if (row.id == slot.activeVersionID) {
        return std::nullopt;
    }
    const std::optional<double> own = row.durationSeconds();
    if (!own) {
        return std::nullopt;
    }
    const ImportPlanRow* active = slot.activeVersion();
    if (active == nullptr) {
        return std::nullopt;
    }
    const std::optional<double> reference = active->durationSeconds();
    if (!reference) {
        return std::nullopt;
    }
    const double difference = *own - *reference;
    // Tests the unrounded difference, so 0.9 seconds shows nothing.
    if (std::fabs(difference) < 1.0) {
        return std::nullopt;
    }
    return (difference > 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) +
           text(std::fabs(difference));
}
