/*
 * Does the arithmetic of media times in 128-bit integers, so that products of values and
 * timescales stay exact and rounding happens once, at the final division. Results are then
 * narrowed to 64 bits: a sum or ratio that does not fit becomes the infinity of its sign, while a
 * change of timescale becomes invalid. Special times are settled before any arithmetic, by combine
 * for sums and by rank for comparisons.
 */
#include "Platform/MediaTime.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace {

using i128 = __int128;

bool fitsInt64(i128 v) {
    return v >= std::numeric_limits<int64_t>::min() && v <= std::numeric_limits<int64_t>::max();
}

// n ÷ d rounded as asked; d > 0.
i128 divideRounded(i128 n, i128 d, MediaTime::Rounding rounding) {
    // Integer division drops the fraction, so q is already the answer toward zero and r takes the
    // sign of n: -7 ÷ 2 gives q = -3 and r = -1. The other modes move q by one away from zero or
    // leave it.
    i128 q = n / d;
    const i128 r = n % d;
    if (r == 0) {
        return q;
    }
    const bool negative = n < 0;
    switch (rounding) {
    case MediaTime::Rounding::towardZero:
        return q;
    case MediaTime::Rounding::awayFromZero:
        return negative ? q - 1 : q + 1;
    case MediaTime::Rounding::towardNegativeInfinity:
        return negative ? q - 1 : q;
    case MediaTime::Rounding::towardPositiveInfinity:
        return negative ? q : q + 1;
    case MediaTime::Rounding::nearestHalfAwayFromZero: {
        // Comparing twice the remainder with d finds the half without fractions: for 5 ÷ 2, r is 1
        // and 2 >= 2, so 2 becomes 3; -5 ÷ 2 becomes -3.
        const i128 twice = (r < 0 ? -r : r) * 2;
        if (twice >= d) {
            return negative ? q - 1 : q + 1;
        }
        return q;
    }
    }
    return q;
}

// Orders the kinds of time for compare. Rank 1 is the numeric times, the only rank in which values
// matter.
int rank(MediaTime t) {
    if (!t.isValid()) {
        return 4;
    }
    if (t.isIndefinite()) {
        return 3;
    }
    if (t.isPositiveInfinity()) {
        return 2;
    }
    if (t.isNegativeInfinity()) {
        return 0;
    }
    return 1;
}

} // namespace

MediaTime MediaTime::fromSeconds(double seconds, int32_t timescale) {
    if (std::isnan(seconds) || timescale < 1) {
        return invalid();
    }
    if (std::isinf(seconds)) {
        return seconds > 0 ? positiveInfinity() : negativeInfinity();
    }
    // Halves round away from zero: 0.5 s at timescale 25 is 12.5, which becomes 13.
    const long double scaled = std::round(static_cast<long double>(seconds) * timescale);
    // Tested before the cast, because converting a floating value outside the range of int64_t is
    // undefined.
    if (scaled >= 9.2233720368547758e18L || scaled < -9.2233720368547758e18L) {
        return seconds > 0 ? positiveInfinity() : negativeInfinity();
    }
    return {static_cast<int64_t>(scaled), timescale};
}

double MediaTime::seconds() const {
    if (!isValid() || isIndefinite()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (isPositiveInfinity()) {
        return std::numeric_limits<double>::infinity();
    }
    if (isNegativeInfinity()) {
        return -std::numeric_limits<double>::infinity();
    }
    // The constructor accepts a zero timescale, so a numeric time can still have nothing to divide
    // by.
    if (m_timescale == 0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return static_cast<double>(m_value) / static_cast<double>(m_timescale);
}

MediaTime MediaTime::convertedToScale(int32_t timescale, Rounding rounding) const {
    if (!isNumeric()) {
        return *this;
    }
    if (timescale < 1 || m_timescale < 1) {
        return invalid();
    }
    if (timescale == m_timescale) {
        return *this;
    }
    // For example, 1001/30000 at timescale 48000 is 48048000 ÷ 30000 = 1601.6, which rounds to
    // 1602 by default.
    const i128 v = divideRounded(static_cast<i128>(m_value) * timescale, m_timescale, rounding);
    if (!fitsInt64(v)) {
        return invalid();
    }
    return {static_cast<int64_t>(v), timescale};
}

namespace {

// Serves add and subtract alike: subtracting swaps b's infinities and negates its value. Invalid
// wins over indefinite, and indefinite over the infinities.
MediaTime combine(MediaTime a, MediaTime b, bool subtracting) {
    if (!a.isValid() || !b.isValid() || a.isIndefinite() || b.isIndefinite()) {
        return a.isValid() && b.isValid() ? MediaTime::indefinite() : MediaTime::invalid();
    }
    const bool bPositiveInfinity = subtracting ? b.isNegativeInfinity() : b.isPositiveInfinity();
    const bool bNegativeInfinity = subtracting ? b.isPositiveInfinity() : b.isNegativeInfinity();
    if ((a.isPositiveInfinity() && bNegativeInfinity) ||
        (a.isNegativeInfinity() && bPositiveInfinity)) {
        return MediaTime::invalid();
    }
    if (a.isPositiveInfinity() || bPositiveInfinity) {
        return MediaTime::positiveInfinity();
    }
    if (a.isNegativeInfinity() || bNegativeInfinity) {
        return MediaTime::negativeInfinity();
    }
    if (a.timescale() < 1 || b.timescale() < 1) {
        return MediaTime::invalid();
    }
    // As a 128-bit factor it can negate even the smallest int64_t without overflow.
    const i128 sign = subtracting ? -1 : 1;
    // The sum is exact at the least common multiple: 1/24 + 1/30 has 120 in common, so it is 5 + 4
    // = 9/120. The multiple of two 32-bit timescales fits 64 bits, but may be too large for a
    // timescale.
    const int64_t common =
        std::lcm(static_cast<int64_t>(a.timescale()), static_cast<int64_t>(b.timescale()));
    if (common <= std::numeric_limits<int32_t>::max()) {
        const i128 v = static_cast<i128>(a.value()) * (common / a.timescale()) +
                       sign * static_cast<i128>(b.value()) * (common / b.timescale());
        if (fitsInt64(v)) {
            return {static_cast<int64_t>(v), static_cast<int32_t>(common)};
        }
        return v > 0 ? MediaTime::positiveInfinity() : MediaTime::negativeInfinity();
    }
    // Both terms are put over the product of the timescales and divided once, so there is a single
    // rounding. Each term stays within 2^125 in size, so their sum fits 128 bits.
    const int32_t scale = std::max(a.timescale(), b.timescale());
    const i128 n = static_cast<i128>(a.value()) * scale * b.timescale() +
                   sign * static_cast<i128>(b.value()) * scale * a.timescale();
    const i128 d = static_cast<i128>(a.timescale()) * b.timescale();
    const i128 v = divideRounded(n, d, MediaTime::Rounding::nearestHalfAwayFromZero);
    if (!fitsInt64(v)) {
        return v > 0 ? MediaTime::positiveInfinity() : MediaTime::negativeInfinity();
    }
    return {static_cast<int64_t>(v), scale};
}

} // namespace

MediaTime MediaTime::add(MediaTime a, MediaTime b) {
    return combine(a, b, false);
}

MediaTime MediaTime::subtract(MediaTime a, MediaTime b) {
    return combine(a, b, true);
}

MediaTime MediaTime::multipliedByRatio(int64_t numerator, int64_t denominator) const {
    if (!isNumeric() || denominator == 0) {
        return isNumeric() ? invalid() : *this;
    }
    i128 n = static_cast<i128>(m_value) * numerator;
    // Widened before the sign change, so that the smallest int64_t can be negated too.
    // divideRounded needs a positive divisor, hence the sign moves to n.
    i128 d = denominator;
    if (d < 0) {
        n = -n;
        d = -d;
    }
    const i128 v = divideRounded(n, d, Rounding::nearestHalfAwayFromZero);
    if (!fitsInt64(v)) {
        return v > 0 ? positiveInfinity() : negativeInfinity();
    }
    return {static_cast<int64_t>(v), m_timescale};
}

int MediaTime::compare(MediaTime a, MediaTime b) {
    const int ra = rank(a);
    const int rb = rank(b);
    // Different kinds are ordered by rank alone, and two times of the same non-numeric kind are
    // equal.
    if (ra != rb || ra != 1) {
        return ra < rb ? -1 : (ra > rb ? 1 : 0);
    }
    const bool aScaled = a.timescale() > 0;
    const bool bScaled = b.timescale() > 0;
    if (aScaled != bScaled) {
        return aScaled ? -1 : 1;
    }
    if (!aScaled) {
        return a.value() < b.value() ? -1 : (a.value() > b.value() ? 1 : 0);
    }
    // Cross-multiplying compares the instants without division, so 1/2 and 2/4 are equal (4 and
    // 4). It keeps the order only because both timescales are positive here.
    const i128 left = static_cast<i128>(a.value()) * b.timescale();
    const i128 right = static_cast<i128>(b.value()) * a.timescale();
    return left < right ? -1 : (left > right ? 1 : 0);
}

QString MediaTime::text() const {
    return QString::number(m_value) + QLatin1Char('/') + QString::number(m_timescale);
}
