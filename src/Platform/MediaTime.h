#pragma once

#include <QString>
#include <compare>
#include <cstdint>

// A media time: value ÷ timescale seconds, kept as exact integers so that frame
// arithmetic never goes through floating seconds. Besides numeric times there
// are invalid, indefinite and the two infinite times, as movie containers and
// players report them.
class MediaTime {
public:
    enum class Rounding {
        nearestHalfAwayFromZero,
        towardZero,
        awayFromZero,
        towardNegativeInfinity,
        towardPositiveInfinity
    };

    // The default value is invalid.
    constexpr MediaTime() = default;
    // A valid time, whatever the timescale: callers that divide check it themselves.
    constexpr MediaTime(int64_t value, int32_t timescale)
        : m_value(value)
        , m_timescale(timescale)
        , m_flags(kValid) {}

    static constexpr MediaTime invalid() { return {}; }
    static constexpr MediaTime zero() { return {0, 1}; }
    static constexpr MediaTime indefinite() { return special(kValid | kIndefinite); }
    static constexpr MediaTime positiveInfinity() { return special(kValid | kPositiveInfinity); }
    static constexpr MediaTime negativeInfinity() { return special(kValid | kNegativeInfinity); }
    // The nearest time at the given timescale; NaN gives invalid, ±infinity the infinite times.
    static MediaTime fromSeconds(double seconds, int32_t timescale);

    constexpr int64_t value() const { return m_value; }
    constexpr int32_t timescale() const { return m_timescale; }
    constexpr bool isValid() const { return (m_flags & kValid) != 0; }
    constexpr bool isIndefinite() const { return isValid() && (m_flags & kIndefinite) != 0; }
    constexpr bool isPositiveInfinity() const {
        return isValid() && (m_flags & kPositiveInfinity) != 0;
    }
    constexpr bool isNegativeInfinity() const {
        return isValid() && (m_flags & kNegativeInfinity) != 0;
    }
    // Valid, and neither indefinite nor infinite.
    constexpr bool isNumeric() const {
        return isValid() && (m_flags & (kIndefinite | kPositiveInfinity | kNegativeInfinity)) == 0;
    }

    // Seconds as a double: NaN for invalid, indefinite or a zero timescale; ±infinity.
    double seconds() const;

    // The same instant at another timescale, rounded as asked. Non-numeric times stay as they
    // are; a result that does not fit 64 bits, or a timescale below 1, gives invalid.
    MediaTime convertedToScale(int32_t timescale,
                               Rounding rounding = Rounding::nearestHalfAwayFromZero) const;

    // Exact when a common timescale fits; otherwise at the larger of the two timescales,
    // rounded to nearest. Invalid in, invalid out; infinities follow the usual rules
    // (+∞ − +∞ is invalid).
    static MediaTime add(MediaTime a, MediaTime b);
    static MediaTime subtract(MediaTime a, MediaTime b);
    // value × numerator ÷ denominator at the same timescale, rounded to nearest.
    MediaTime multipliedByRatio(int64_t numerator, int64_t denominator) const;

    // Exact comparison of the instants: −∞ < numeric < +∞ < indefinite < invalid. Numeric
    // times with a timescale below 1 order by value after all other numeric times.
    static int compare(MediaTime a, MediaTime b);
    friend bool operator==(MediaTime a, MediaTime b) { return compare(a, b) == 0; }
    friend std::strong_ordering operator<=>(MediaTime a, MediaTime b) {
        return compare(a, b) <=> 0;
    }

    // "value/timescale", the form of log lines.
    QString text() const;

private:
    static constexpr uint32_t kValid = 1;
    static constexpr uint32_t kPositiveInfinity = 4;
    static constexpr uint32_t kNegativeInfinity = 8;
    static constexpr uint32_t kIndefinite = 16;

    static constexpr MediaTime special(uint32_t flags) {
        MediaTime t;
        t.m_flags = flags;
        return t;
    }

    int64_t m_value = 0;
    int32_t m_timescale = 0;
    uint32_t m_flags = 0;
};
