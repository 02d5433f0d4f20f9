/*
 * Builds number texts with std::to_chars, which ignores the locale, and assembles signs, padding
 * and the trailing ".0" by hand. The signed form builds on the fixed one, and both shortest forms
 * share one template.
 */
#include "Platform/NumberText.h"

#include <array>
#include <charconv>
#include <cmath>

namespace NumberText {

QString fixed(double value, int decimals) {
    if (std::isnan(value)) {
        return std::signbit(value) ? QStringLiteral("-nan") : QStringLiteral("nan");
    }
    if (std::isinf(value)) {
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    }
    // The largest double has 309 digits before the point, so with sign and point 89 decimals still
    // fit.
    std::array<char, 400> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                std::chars_format::fixed, decimals);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

QString signedFixed(double value, int decimals) {
    QString text = fixed(value, decimals);
    // The text decides, not the value: -0.001 with two decimals is "-0.00" and keeps its minus.
    if (!text.startsWith(QLatin1Char('-'))) {
        text.prepend(QLatin1Char('+'));
    }
    return text;
}

QString zeroPadded(int64_t value, int width) {
    // Negated as unsigned, since the lowest int64_t has no positive counterpart.
    const uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    QString digits = QString::number(magnitude);
    // The minus takes one place: -5 at width 3 gives "05", then "-05".
    const int digitWidth = value < 0 ? width - 1 : width;
    if (digits.size() < digitWidth) {
        digits.prepend(QString(digitWidth - digits.size(), QLatin1Char('0')));
    }
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

namespace {

template <class Number>
QString shortest(Number value) {
    std::array<char, 64> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (error != std::errc()) {
        return QStringLiteral("n/a");
    }
    QString text = QString::fromLatin1(buffer.data(), static_cast<qsizetype>(end - buffer.data()));
    // 2 becomes "2.0", while "1e+30", "inf" and "nan" stay as they are.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) &&
        !text.contains(QLatin1Char('e'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

} // namespace

QString shortestDecimal(double value) {
    return shortest(value);
}

QString shortestDecimal(float value) {
    return shortest(value);
}

} // namespace NumberText
