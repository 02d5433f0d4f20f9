/*
 * Turns doubles into the short number texts of the settings rows. The two percent texts and the
 * pixel text share one rounding step to a 64-bit integer, which yields nothing for NaN or
 * infinity; the dash then takes the number's place and the unit stays. Decimal texts skip that
 * step, since they keep their fraction digits.
 */
#include "UI/Settings/SettingsFormat.h"

#include "Platform/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

const QString dash = QStringLiteral("—");

// None for a value that is not finite.
std::optional<int64_t> rounded(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    // A value such as −0.4 becomes −0.0 here, and the cast to an integer drops that sign, so
    // signedPercent(−0.004) sees 0 and puts a plus before it.
    const double whole = std::round(value);
    // 2^63 is the first double past the range; everything below it converts exactly.
    constexpr double limit = 9223372036854775808.0;
    if (whole >= limit) {
        return std::numeric_limits<int64_t>::max();
    }
    // Strict, unlike the test above: −2^63 itself fits an int64_t, while +2^63 does not, and
    // casting a double outside the range is undefined.
    if (whole < -limit) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(whole);
}

QString digits(const std::optional<int64_t>& number) {
    return number ? QString::number(*number) : dash;
}

} // namespace

namespace SettingsFormat {

QString percent(double value) {
    return digits(rounded(value * 100)) + QStringLiteral(" %");
}

QString signedPercent(double value) {
    const std::optional<int64_t> number = rounded(value * 100);
    if (!number) {
        return dash + QStringLiteral(" %");
    }
    return (*number >= 0 ? QStringLiteral("+") : QString()) + QString::number(*number) +
           QStringLiteral(" %");
}

QString points(double value) {
    return digits(rounded(value)) + QStringLiteral(" px");
}

QString decimal(double value, int places) {
    if (!std::isfinite(value)) {
        return dash;
    }
    return NumberText::fixed(value, std::max(places, 0));
}

} // namespace SettingsFormat
