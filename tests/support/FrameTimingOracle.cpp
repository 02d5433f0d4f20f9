#include "support/FrameTimingOracle.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <stdexcept>

namespace timingOracle {

using Big = __int128;

Big bigGcd(Big a, Big b) {
    a = a < 0 ? -a : a;
    b = b < 0 ? -b : b;
    while (b != 0) {
        const Big r = a % b;
        a = b;
        b = r;
    }
    return a;
}

Big bigLcm(Big a, Big b) {
    return a / bigGcd(a, b) * b;
}

Big floorDiv(Big a, Big b) {
    if (b < 0) {
        a = -a;
        b = -b;
    }
    Big q = a / b;
    if (a % b != 0 && a < 0) {
        --q;
    }
    return q;
}

Big ceilDiv(Big a, Big b) {
    return -floorDiv(-a, b);
}

Big times(Big a, Big b) {
    Big out = 0;
    if (__builtin_mul_overflow(a, b, &out)) {
        throw std::overflow_error("the oracle's arithmetic overflowed");
    }
    return out;
}

// Every length as a whole number of units, 1 ÷ `perSecond` s each.
struct Units {
    Big perSecond = 1;
    Big tick = 0; // the track's tick
    Big millisecond = 0;
    Big period = 0;    // P
    Big tolerance = 0; // E
    Big tickA = 0;     // tick = tickA ÷ tickB s
    Big tickB = 1;

    Units(FrameTimingOracle::Fraction tickLength, FrameTimingOracle::Fraction rate) {
        tickA = tickLength.numerator;
        tickB = tickLength.denominator;
        // Halves of a tick and of a millisecond, the period, its 500th and 2 µs all whole.
        perSecond = bigLcm(bigLcm(2 * tickB, 2000), bigLcm(500 * Big{rate.numerator}, 500000));
        tick = times(tickA, perSecond / tickB);
        millisecond = perSecond / 1000;
        period = times(rate.denominator, perSecond / rate.numerator);
        tolerance = std::max(period / 500, perSecond / 500000);
    }

    Big ticks(Big count) const { return times(count, tick); }
};

struct Span {
    Big low = 0;
    Big high = -1;
};

// A union of spans, merged where they touch.
std::vector<Span> unite(std::vector<Span> spans) {
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.low < b.low; });
    std::vector<Span> out;
    for (const Span& span : spans) {
        if (!out.empty() && span.low <= out.back().high) {
            out.back().high = std::max(out.back().high, span.high);
        } else {
            out.push_back(span);
        }
    }
    return out;
}

// Each span moved on by a period within the tolerance, within `here`.
std::vector<Span> onwards(const std::vector<Span>& spans, const Span& here, const Units& u) {
    std::vector<Span> out;
    for (const Span& span : spans) {
        const Big low = std::max(span.low + u.period - u.tolerance, here.low);
        const Big high = std::min(span.high + u.period + u.tolerance, here.high);
        if (low <= high) {
            out.push_back({low, high});
        }
    }
    return unite(out);
}

// The chain of true starts (see the header). `at(k)` is where frame k's stored start lies in the
// coordinates of `own`; `join(k, low, high)` gives where a reel joined at frame k may begin within
// [low, high].
bool chainHolds(const std::vector<int64_t>& starts, const Units& u,
                const std::function<std::optional<Span>(size_t)>& own,
                const std::function<Big(size_t)>& at,
                const std::function<std::optional<Span>(size_t, Big, Big)>& join) {
    const std::optional<Span> first = own(0);
    if (!first) {
        return false;
    }
    std::vector<Span> reach{*first};
    // Had a reel begun at a frame since the reel before: only where a millisecond is at most two
    // ticks, where a join can hide in the clock's rounding.
    std::vector<Span> joined;
    const bool hidden = u.millisecond <= 2 * u.tick;
    const Big periodDown = floorDiv(u.period, u.tick);
    const Big periodUp = ceilDiv(u.period, u.tick);
    int64_t reelBegan = starts[0];
    for (size_t k = 1; k < starts.size(); ++k) {
        const std::optional<Span> here = own(k);
        if (!here) {
            return false;
        }
        reach = onwards(reach, *here, u);
        joined = hidden ? onwards(joined, *here, u) : std::vector<Span>{};
        const bool reelLasted = 2 * u.ticks(Big{starts[k]} - reelBegan) >= u.perSecond;
        if (reelLasted && (hidden || reach.empty())) {
            // Between the end of the reel before (its last stored start and a period on the
            // clock, either way) and a millisecond after.
            // Less than one and a half periods after the frame before: a join is no frame
            // missing.
            const Big low = std::max(here->low, at(k - 1) + u.ticks(periodDown));
            const Big high = std::min({here->high, at(k - 1) + u.ticks(periodUp) + u.millisecond,
                                       at(k - 1) + ceilDiv(3 * u.period, 2) - 1});
            if (low <= high) {
                if (const auto begins = join(k, low, high)) {
                    joined.push_back(*begins);
                    joined = unite(joined);
                }
            }
        }
        if (reach.empty()) {
            if (joined.empty()) {
                return false;
            }
            reach = joined;
            joined.clear();
            reelBegan = starts[k];
        }
    }
    return true;
}

// The whole milliseconds m whose time, C ticks after the track's clock began, the track's clock
// stores within half a tick at `stored`: as times in units from the clock's start, the least and
// the most within [low, high].
std::optional<Span> wholeMillisecondsAt(Big stored, Big c, const Units& u, Big low, Big high) {
    const Big at = u.ticks(stored - c);
    std::optional<Span> found;
    for (Big m = ceilDiv(2 * at - u.tick, 2 * u.millisecond);
         m <= floorDiv(2 * at + u.tick, 2 * u.millisecond); ++m) {
        const Big time = u.ticks(c) + m * u.millisecond;
        if (time >= low && time <= high) {
            found = Span{found ? std::min(found->low, time) : time,
                         found ? std::max(found->high, time) : time};
        }
    }
    return found;
}

} // namespace timingOracle

const std::vector<FrameTimingOracle::Fraction>& FrameTimingOracle::knownRates() {
    static const std::vector<Fraction> rates = {
        {24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {50, 1}, {60000, 1001}, {60, 1}};
    return rates;
}

std::string FrameTimingOracle::name(Fraction rate) {
    if (rate.denominator == 1) {
        return std::to_string(rate.numerator);
    }
    return std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator);
}

bool FrameTimingOracle::couldHaveKept(std::vector<int64_t> starts, Fraction tick, Fraction rate) {
    using namespace timingOracle;
    std::sort(starts.begin(), starts.end());
    if (starts.empty()) {
        return false;
    }
    const Units u(tick, rate);
    // A step half a period short of one or past it is a frame inserted or missing.
    for (size_t k = 1; k < starts.size(); ++k) {
        const Big twice = 2 * u.ticks(Big{starts[k]} - starts[k - 1]);
        if (twice <= u.period || twice >= 3 * u.period) {
            return false;
        }
    }
    // Ticks that are a whole number of milliseconds: `alignment` ticks.
    const Big common = bigGcd(u.tickB, Big{1000} * u.tickA);
    const Big alignment = u.tickB / common;
    // Clocks whose ticks and milliseconds line up only after more than 2^16 of either are not
    // searched for a millisecond clock; neither are grids whose places line up with them only
    // after more than 2^20 places: joins on them need no whole millisecond.
    const bool lineUp =
        alignment <= (Big{1} << 16) && Big{1000} * u.tickA / common <= (Big{1} << 16);

    // Times in units from the clock's start (tick 0).
    const auto onTheClock = [&](size_t k) -> std::optional<Span> {
        const Big at = u.ticks(starts[k]);
        return Span{at - u.tick / 2, at + u.tick / 2};
    };
    const auto storedAt = [&](size_t k) { return u.ticks(starts[k]); };

    // The track's clock alone. The header's milliseconds began where the first reel did: at a
    // place j × P of the grid before the first frame, stored at its nearest tick g; a place further
    // by `cycle` places lies a whole number of milliseconds further on the clock.
    const Big placeTicksA = Big{rate.denominator} * u.tickB; // P in ticks = A ÷ B
    const Big placeTicksB = Big{rate.numerator} * u.tickA;
    const Big placesPer = placeTicksB / bigGcd(placeTicksA, placeTicksB);
    const Big cycle = placesPer * alignment;
    const bool pinned = lineUp && cycle <= (Big{1} << 20) && placesPer <= (Big{1} << 14);
    std::optional<std::vector<Big>> clocks;
    const auto joinedOnTheClock = [&](size_t k, Big low, Big high) -> std::optional<Span> {
        if (!pinned) {
            return Span{low, high};
        }
        if (!clocks) {
            clocks.emplace();
            for (Big j = 0; j < cycle; ++j) {
                const Big twice = 2 * j * placeTicksA;
                for (Big g = ceilDiv(twice - placeTicksB, 2 * placeTicksB);
                     g <= floorDiv(twice + placeTicksB, 2 * placeTicksB); ++g) {
                    const Big c = starts[0] - g;
                    const Big c0 = c - floorDiv(c, alignment) * alignment;
                    if (std::find(clocks->begin(), clocks->end(), c0) == clocks->end()) {
                        clocks->push_back(c0);
                    }
                }
            }
        }
        // Where a join hides in the rounding and the header's clock may lie at more than 32
        // places, the join needs no whole millisecond.
        if (u.millisecond <= 2 * u.tick && clocks->size() > 32) {
            return Span{low, high};
        }
        // Every header clock still possible that places a whole millisecond here; where reels
        // begin only where the frames cannot go on, those are the only ones left.
        std::optional<Span> found;
        std::vector<Big> still;
        for (const Big c : *clocks) {
            if (const auto span = wholeMillisecondsAt(starts[k], c, u, low, high)) {
                found = Span{found ? std::min(found->low, span->low) : span->low,
                             found ? std::max(found->high, span->high) : span->high};
                still.push_back(c);
            }
        }
        if (u.millisecond > 2 * u.tick) {
            *clocks = still;
        }
        return found;
    };
    if (chainHolds(starts, u, onTheClock, storedAt, joinedOnTheClock)) {
        return true;
    }

    // Through a millisecond clock that lay C ticks after the track's began; C and C + alignment
    // are the same clock a whole number of milliseconds on.
    const Big noLow = -(Big{1} << 120);
    const Big noHigh = Big{1} << 120;
    // A period of whole milliseconds needs no millisecond clock.
    const bool wholeMilliseconds = (Big{1000} * rate.denominator) % rate.numerator == 0;
    // The clocks at which every frame stores a whole millisecond; of more than 32, 32 spread over
    // the stretch.
    std::vector<Big> through;
    for (Big c = 0; lineUp && !wholeMilliseconds && c < alignment; ++c) {
        bool every = true;
        for (size_t k = 0; k < starts.size() && every; ++k) {
            every =
                wholeMillisecondsAt(starts[k], c, u, -(Big{1} << 120), Big{1} << 120).has_value();
        }
        if (every) {
            through.push_back(c);
        }
    }
    if (through.size() > 32) {
        std::vector<Big> spread;
        for (size_t i = 0; i < 32; ++i) {
            spread.push_back(through[i * through.size() / 32]);
        }
        through.swap(spread);
    }
    for (const Big c : through) {
        const auto throughMilliseconds = [&](size_t k) -> std::optional<Span> {
            const auto stored = wholeMillisecondsAt(starts[k], c, u, noLow, noHigh);
            if (!stored) {
                return std::nullopt;
            }
            return Span{stored->low - u.millisecond / 2, stored->high + u.millisecond / 2};
        };
        if (!throughMilliseconds(0)) {
            continue;
        }
        const auto joinedThroughMilliseconds = [&](size_t k, Big low, Big high) {
            return wholeMillisecondsAt(starts[k], c, u, low, high);
        };
        if (chainHolds(starts, u, throughMilliseconds, storedAt, joinedThroughMilliseconds)) {
            return true;
        }
    }
    return false;
}

bool FrameTimingOracle::sameRate(Fraction a, Fraction b) {
    return static_cast<__int128>(a.numerator) * b.denominator ==
           static_cast<__int128>(b.numerator) * a.denominator;
}

namespace timingOracle {

long double secondsOf(FrameTimingOracle::Fraction f) {
    return static_cast<long double>(f.numerator) / static_cast<long double>(f.denominator);
}

// The period of a rate in seconds.
long double periodOf(FrameTimingOracle::Fraction rate) {
    return static_cast<long double>(rate.denominator) / static_cast<long double>(rate.numerator);
}

bool isKnown(FrameTimingOracle::Fraction rate) {
    const auto& known = FrameTimingOracle::knownRates();
    return std::any_of(known.begin(), known.end(), [&](FrameTimingOracle::Fraction k) {
        return FrameTimingOracle::sameRate(k, rate);
    });
}

} // namespace timingOracle

bool FrameTimingOracle::gridHolds(const std::vector<int64_t>& starts, Fraction tick,
                                  const std::vector<int64_t>& places,
                                  const std::vector<int>& stretch, Fraction rate,
                                  long double halfWidthSeconds) {
    using namespace timingOracle;
    if (places.size() != starts.size() || stretch.size() != starts.size() || starts.empty()) {
        throw std::invalid_argument("a place and a stretch for every start");
    }
    // Each start less its place on the grid, from the first frame's: the spread of those of a
    // stretch is how wide a band of the grid's slope must be to hold them.
    const long double tickSeconds = secondsOf(tick);
    const long double period = periodOf(rate);
    struct Spread {
        long double least = std::numeric_limits<long double>::infinity();
        long double most = -std::numeric_limits<long double>::infinity();
    };
    std::vector<Spread> spreads;
    for (size_t k = 0; k < starts.size(); ++k) {
        if (stretch[k] < 0) {
            continue;
        }
        const size_t at = static_cast<size_t>(stretch[k]);
        if (spreads.size() <= at) {
            spreads.resize(at + 1);
        }
        const long double off = static_cast<long double>(starts[k] - starts.front()) * tickSeconds -
                                static_cast<long double>(places[k] - places.front()) * period;
        spreads[at].least = std::min(spreads[at].least, off);
        spreads[at].most = std::max(spreads[at].most, off);
    }
    // A part in 10^12 of a second: the rounding of long doubles, nothing a clock stores.
    return std::all_of(spreads.begin(), spreads.end(), [&](const Spread& spread) {
        return spread.most < spread.least ||
               spread.most - spread.least <= 2 * halfWidthSeconds + 1e-12L;
    });
}

namespace timingOracle {

// The verdict at a rate on the frames read: how far any frame lasted other than its period.
FrameTimingOracle::Verdict verdictOf(const std::vector<int64_t>& starts,
                                     FrameTimingOracle::Fraction tick,
                                     const FrameTimingOracle::Made& made,
                                     FrameTimingOracle::Fraction rate, long double halfWidth) {
    using Verdict = FrameTimingOracle::Verdict;
    const long double period = periodOf(rate);
    const long double tolerance = std::max(period * 0.002L, 0.000002L);
    const long double departure =
        made.offBySeconds + std::fabs(periodOf(made.meant.value_or(made.madeAt)) - period);
    // Two starts' rounding, and a tick more: a period that is not whole ticks is stored a tick
    // longer or shorter, which a join or a frame by the rounding line may take up. Where what the
    // tools made of the frames is not known (NaN), neither test holds: as the definition says.
    const long double rounding = 2 * halfWidth + secondsOf(tick);
    // Reels joined at a millisecond of the clock that began with the first reel on the grid the
    // frames were made on: at another rate, whose grid that reel need not have begun on, only the
    // starts tell whether the joins land where that rate's reels could.
    const bool joined = std::adjacent_find(made.stretch.begin(), made.stretch.end(),
                                           std::not_equal_to<>()) != made.stretch.end();
    if (departure <= tolerance && (!joined || FrameTimingOracle::sameRate(rate, made.madeAt))) {
        return Verdict::constant;
    }
    if (departure > tolerance + rounding) {
        return Verdict::variable;
    }
    return FrameTimingOracle::couldHaveKept(starts, tick, rate) ? Verdict::constant
                                                                : Verdict::variable;
}

} // namespace timingOracle

FrameTimingOracle::Expected FrameTimingOracle::expected(const std::vector<int64_t>& starts,
                                                        Fraction tick, const Made& made,
                                                        int64_t lastTicks) {
    using namespace timingOracle;
    Expected expected;
    if (made.meant) {
        expected.rate = made.meant;
        // Also right: a rate the frames keep as well, and the meant rate's neighbour a tenth of
        // a percent away where the frames' own rate lies nearer it (a phone meaning 30 whose
        // frames average 29.95 fps: the whole movie tells 29.97), or as near as the frames' whole
        // span can tell (a tick over it: frames midway between the two).
        const auto [first, last] = std::minmax_element(starts.begin(), starts.end());
        const long double told = first != last && *last > *first
                                     ? 1.0L / static_cast<long double>(*last - *first)
                                     : 0.0L;
        const long double meantOff =
            std::fabs(periodOf(made.madeAt) - periodOf(*made.meant)) / periodOf(*made.meant) + told;
        for (const Fraction& rate : knownRates()) {
            const long double off =
                std::fabs(periodOf(made.madeAt) - periodOf(rate)) / periodOf(rate);
            const bool neighbour =
                std::fabs(periodOf(rate) - periodOf(*made.meant)) / periodOf(*made.meant) < 0.0011L;
            if (!sameRate(rate, *made.meant) && (off <= 0.0002L || (neighbour && off < meantOff))) {
                expected.alsoRight.push_back(rate);
            }
        }
    } else if (isKnown(made.madeAt)) {
        expected.rate = made.madeAt;
    } else {
        // The known rate whose period lies nearest the frames', within 0.2 % of its own; another
        // within 0.2 % is as right (the frames keep either alike).
        const long double period = periodOf(made.madeAt);
        long double nearest = 0;
        for (const Fraction& rate : knownRates()) {
            const long double off = std::fabs(period - periodOf(rate)) / periodOf(rate);
            if (off <= 0.002L && (!expected.rate || off < nearest)) {
                expected.rate = rate;
                nearest = off;
            }
        }
        for (const Fraction& rate : knownRates()) {
            const long double off = std::fabs(period - periodOf(rate)) / periodOf(rate);
            if (off <= 0.002L && !sameRate(rate, *expected.rate)) {
                expected.alsoRight.push_back(rate);
            }
        }
    }
    const bool tellsNoRate = starts.size() < 2 || starts.front() == starts.back();
    if (tellsNoRate) {
        // A single frame: the rate its file states of its duration, whatever it was made at.
        expected.rate = statedRate(lastTicks, tick);
        expected.alsoRight.clear();
        expected.verdict = Verdict::notVerified;
        return expected;
    }
    // Neighbours the frames cannot tell apart: both grids within the clocks' rounding of every
    // start the table left on its grid, and the jitter it added.
    const long double halfWidth =
        secondsOf(tick) / 2 + (made.throughMilliseconds ? 0.0005L : 0.0L) + made.shiftSeconds / 2;
    // The expected rate's grid within the clocks' rounding and the jitter the table added.
    const bool expectedHolds =
        !expected.rate || gridHolds(starts, tick, made.places, made.stretch, *expected.rate,
                                    halfWidth + made.spreadSeconds);
    for (const Fraction& rate : knownRates()) {
        if ((expected.rate && sameRate(rate, *expected.rate)) ||
            std::any_of(expected.alsoRight.begin(), expected.alsoRight.end(),
                        [&](Fraction right) { return sameRate(right, rate); })) {
            continue;
        }
        if (expectedHolds && gridHolds(starts, tick, made.places, made.stretch, rate,
                                       halfWidth + made.spreadSeconds)) {
            expected.alsoRight.push_back(rate);
        }
    }
    // The verdict at a rate, on the frames inspection reads.
    const auto verdictAt = [&](Fraction rate) {
        if (starts.size() < 10) {
            return Verdict::notVerified;
        }
        // Inspection reads 5000 samples at most: a movie of more is never read to its end, and
        // is variable where the frames it reads are (the table moves frames there).
        if (starts.size() >= 5000) {
            Made read = made;
            read.places.resize(4984);
            read.stretch.resize(4984);
            const std::vector<int64_t> first(starts.begin(), starts.begin() + 4984);
            return verdictOf(first, tick, read, rate, halfWidth) == Verdict::variable
                       ? Verdict::variable
                       : Verdict::notVerified;
        }
        return verdictOf(starts, tick, made, rate, halfWidth);
    };
    if (expected.rate) {
        expected.verdict = verdictAt(*expected.rate);
    }
    for (const Fraction& rate : expected.alsoRight) {
        expected.alsoRightVerdicts.push_back(verdictAt(rate));
    }
    return expected;
}

std::optional<FrameTimingOracle::Fraction> FrameTimingOracle::statedRate(int64_t ticks,
                                                                         Fraction tick) {
    if (ticks <= 0) {
        return std::nullopt;
    }
    // The rate ÷ the duration: tick.denominator ÷ (ticks · tick.numerator) frames a second.
    const long double stated = static_cast<long double>(tick.denominator) /
                               (static_cast<long double>(ticks) * tick.numerator);
    std::optional<Fraction> nearest;
    long double nearestOff = 0;
    for (const Fraction& rate : knownRates()) {
        const long double off =
            std::fabs(static_cast<long double>(rate.numerator) / rate.denominator - stated);
        if (off <= 0.001L && (!nearest || off < nearestOff)) {
            nearest = rate;
            nearestOff = off;
        }
    }
    if (nearest) {
        return nearest;
    }
    for (const Fraction& rate : knownRates()) {
        const long double periodTicks = static_cast<long double>(rate.denominator) *
                                        tick.denominator /
                                        (static_cast<long double>(rate.numerator) * tick.numerator);
        const long double off = std::fabs(periodTicks - ticks);
        if (off <= 1 && (!nearest || off < nearestOff)) {
            nearest = rate;
            nearestOff = off;
        }
    }
    return nearest;
}

FrameTimingOracle::Wrong FrameTimingOracle::judged(const Expected& expected,
                                                   std::optional<Fraction> takenAt,
                                                   Verdict verdict) {
    if (!expected.rate) {
        if (!takenAt) {
            return Wrong::none;
        }
        return std::any_of(expected.alsoRight.begin(), expected.alsoRight.end(),
                           [&](Fraction rate) { return sameRate(rate, *takenAt); })
                   ? Wrong::none
                   : Wrong::takenWhereRefused;
    }
    if (!takenAt) {
        return Wrong::refused;
    }
    if (!sameRate(*expected.rate, *takenAt) && !atANeighbour(expected, takenAt)) {
        return Wrong::anotherRate;
    }
    Verdict want = expected.verdict;
    for (size_t i = 0; i < expected.alsoRight.size(); ++i) {
        if (sameRate(expected.alsoRight[i], *takenAt) && !sameRate(*expected.rate, *takenAt)) {
            want = expected.alsoRightVerdicts[i];
        }
    }
    if (verdict == want) {
        return Wrong::none;
    }
    return want == Verdict::variable ? Wrong::variableCalledConstant
                                     : Wrong::constantCalledVariable;
}

bool FrameTimingOracle::atANeighbour(const Expected& expected, std::optional<Fraction> takenAt) {
    return takenAt && (!expected.rate || !sameRate(*expected.rate, *takenAt)) &&
           std::any_of(expected.alsoRight.begin(), expected.alsoRight.end(),
                       [&](Fraction rate) { return sameRate(rate, *takenAt); });
}

std::string FrameTimingOracle::text(Wrong wrong) {
    switch (wrong) {
    case Wrong::none:
        return "right";
    case Wrong::constantCalledVariable:
        return "constant called variable";
    case Wrong::variableCalledConstant:
        return "variable called constant";
    case Wrong::anotherRate:
        return "another rate";
    case Wrong::refused:
        return "refused";
    case Wrong::takenWhereRefused:
        return "taken where refused";
    }
    return {};
}
