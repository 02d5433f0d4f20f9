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
            const Big low = std::max(here->low, at(k - 1) + u.ticks(periodDown));
            const Big high = std::min(here->high, at(k - 1) + u.ticks(periodUp) + u.millisecond);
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
    const Big cycle = placeTicksB / bigGcd(placeTicksA, placeTicksB) * alignment;
    const bool pinned = lineUp && cycle <= (Big{1} << 20);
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
    for (Big c = 0; lineUp && c < alignment; ++c) {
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

namespace timingOracle {

struct Point {
    Big x = 0;
    Big y = 0;
};

// A slope as a fraction with a positive denominator.
struct Slope {
    Big rise = 0;
    Big run = 1;
};

bool slopeLess(const Slope& a, const Slope& b) {
    return times(a.rise, b.run) < times(b.rise, a.run);
}

// The hulls above and below the points (x increasing): the most and the least of y − p·x over
// all the points lie on them, and W(p) turns only at the slopes of their edges.
struct Hulls {
    std::vector<Point> above;
    std::vector<Point> below;
};

Hulls hullsOf(const std::vector<Point>& points) {
    Hulls hulls;
    for (const int side : {1, -1}) {
        std::vector<Point>& hull = side > 0 ? hulls.above : hulls.below;
        for (const Point& point : points) {
            if (!hull.empty() && hull.back().x == point.x) {
                if (side * (point.y - hull.back().y) <= 0) {
                    continue;
                }
                hull.pop_back();
            }
            while (hull.size() >= 2) {
                const Point& o = hull[hull.size() - 2];
                const Point& a = hull.back();
                const Big turn = times(a.x - o.x, point.y - o.y) - times(a.y - o.y, point.x - o.x);
                if ((side > 0 && turn < 0) || (side < 0 && turn > 0)) {
                    break;
                }
                hull.pop_back();
            }
            hull.push_back(point);
        }
    }
    return hulls;
}

// W(p) times p's run: the most y − p·x less the least.
Big widthTimesRun(const Hulls& hulls, const Slope& p) {
    const auto value = [&](const Point& point) {
        return times(point.y, p.run) - times(p.rise, point.x);
    };
    Big highest = value(hulls.above.front());
    for (const Point& point : hulls.above) {
        highest = std::max(highest, value(point));
    }
    Big lowest = value(hulls.below.front());
    for (const Point& point : hulls.below) {
        lowest = std::min(lowest, value(point));
    }
    return highest - lowest;
}

// a ÷ ra ≤ b ÷ rb + max(b ÷ rb, 1), the runs positive.
bool atMostAsMuchAgainOrATick(Big a, Big ra, Big b, Big rb) {
    return times(a, rb) <= std::max(2 * times(b, ra), times(b, ra) + times(ra, rb));
}

std::vector<Slope> turningSlopes(const Hulls& hulls) {
    std::vector<Slope> slopes;
    for (const std::vector<Point>* hull : {&hulls.above, &hulls.below}) {
        for (size_t i = 1; i < hull->size(); ++i) {
            slopes.push_back({(*hull)[i].y - (*hull)[i - 1].y, (*hull)[i].x - (*hull)[i - 1].x});
        }
    }
    return slopes;
}

} // namespace timingOracle

FrameTimingOracle::Decision FrameTimingOracle::decide(const std::vector<int64_t>& starts,
                                                      const std::vector<int64_t>& places,
                                                      Fraction tick) {
    using namespace timingOracle;
    Decision decision;
    if (places.size() != starts.size()) {
        throw std::invalid_argument("a place for every start");
    }
    if (starts.size() < 2 || starts.front() == starts.back()) {
        return decision;
    }
    decision.kind = Decision::Kind::refused;
    const size_t steps = starts.size() - 1;
    // The steps that advance one place and last a period of a rate, within half of one.
    const auto singleAt = [&](Fraction rate) {
        size_t single = 0;
        for (size_t k = 1; k < starts.size(); ++k) {
            // step × tick ÷ period = step × tickA × p ÷ (tickB × q).
            const Big twice = 2 * Big{starts[k] - starts[k - 1]} * tick.numerator * rate.numerator;
            const Big period = Big{tick.denominator} * rate.denominator;
            single +=
                places[k] - places[k - 1] == 1 && twice >= period && twice < 3 * period ? 1 : 0;
        }
        return single;
    };
    // The steps that advance one place, at whatever rate.
    size_t mostSingle = 0;
    for (size_t k = 1; k < places.size(); ++k) {
        mostSingle += places[k] - places[k - 1] == 1 ? 1 : 0;
    }
    for (const Fraction& rate : knownRates()) {
        mostSingle = std::max(mostSingle, singleAt(rate));
    }
    std::vector<Point> points;
    for (size_t k = 0; k < starts.size(); ++k) {
        points.push_back({Big{places[k]} - places[0], Big{starts[k]} - starts[0]});
    }
    const Hulls hulls = hullsOf(points);
    const std::vector<Slope> turning = turningSlopes(hulls);
    // W*, and the middle of the slopes that reach it.
    std::optional<Slope> narrowest;
    Big narrowestWidth = 0;
    long double lowestBest = 0;
    long double highestBest = 0;
    for (const Slope& slope : turning) {
        const Big width = widthTimesRun(hulls, slope);
        const long double value = static_cast<long double>(slope.rise) / slope.run;
        const Big left = narrowest ? times(width, narrowest->run) : 0;
        const Big right = narrowest ? times(narrowestWidth, slope.run) : 0;
        if (!narrowest || left < right) {
            narrowest = slope;
            narrowestWidth = width;
            lowestBest = highestBest = value;
        } else if (left == right) {
            lowestBest = std::min(lowestBest, value);
            highestBest = std::max(highestBest, value);
        }
    }
    if (!narrowest) {
        return decision;
    }
    const long double ownPeriod = (lowestBest + highestBest) / 2;

    struct Candidate {
        Fraction rate;
        bool kept = false;
        Big width = 0;
        Big run = 1;
        long double closeness = 0;
    };
    std::vector<Candidate> explaining;
    for (const Fraction& rate : knownRates()) {
        const size_t single = singleAt(rate);
        if (3 * single < 2 * steps || 4 * single <= 3 * mostSingle) {
            continue;
        }
        // The periods, in ticks, of the rates within 0.001 fps of this one:
        // 1000·q·tickB ÷ ((1000·p ± q)·tickA).
        const Slope shortest{Big{1000} * rate.denominator * tick.denominator,
                             (Big{1000} * rate.numerator + rate.denominator) * tick.numerator};
        const Slope longest{Big{1000} * rate.denominator * tick.denominator,
                            (Big{1000} * rate.numerator - rate.denominator) * tick.numerator};
        std::vector<Slope> tried = {shortest, longest};
        for (const Slope& slope : turning) {
            if (!slopeLess(slope, shortest) && !slopeLess(longest, slope)) {
                tried.push_back(slope);
            }
        }
        std::optional<Slope> inBand;
        Big bandWidth = 0;
        for (const Slope& slope : tried) {
            const Big width = widthTimesRun(hulls, slope);
            if (!inBand || times(width, inBand->run) < times(bandWidth, slope.run)) {
                inBand = slope;
                bandWidth = width;
            }
        }
        if (!atMostAsMuchAgainOrATick(bandWidth, inBand->run, narrowestWidth, narrowest->run)) {
            continue;
        }
        const long double period = static_cast<long double>(rate.denominator) * tick.denominator /
                                   (static_cast<long double>(rate.numerator) * tick.numerator);
        explaining.push_back({rate, couldHaveKept(starts, tick, rate), bandWidth, inBand->run,
                              std::fabs(ownPeriod - period) / period});
    }
    if (explaining.empty()) {
        return decision;
    }
    const bool anyKept = std::any_of(explaining.begin(), explaining.end(),
                                     [](const Candidate& c) { return c.kept; });
    std::erase_if(explaining, [&](const Candidate& c) { return anyKept && !c.kept; });
    std::stable_sort(explaining.begin(), explaining.end(),
                     [](const Candidate& a, const Candidate& b) {
                         const Big left = times(a.width, b.run);
                         const Big right = times(b.width, a.run);
                         return left != right ? left < right : a.closeness < b.closeness;
                     });
    decision.kind = Decision::Kind::known;
    for (const Candidate& candidate : explaining) {
        decision.rates.push_back(candidate.rate);
    }
    decision.kept = explaining.front().kept;
    return decision;
}

std::optional<FrameTimingOracle::Fraction> FrameTimingOracle::statedRate(int64_t ticks,
                                                                         Fraction tick) {
    using namespace timingOracle;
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

FrameTimingOracle::Wrong FrameTimingOracle::judged(const std::vector<int64_t>& starts,
                                                   const std::vector<int64_t>& places,
                                                   Fraction tick, int64_t lastTicks,
                                                   std::optional<Fraction> takenAt,
                                                   Verdict verdict) {
    const Decision decision = decide(starts, places, tick);
    std::vector<Fraction> allowed = decision.rates;
    if (decision.kind == Decision::Kind::tooFewFrames) {
        if (const auto stated = statedRate(lastTicks, tick)) {
            allowed.push_back(*stated);
        }
    }
    // Rates as fractions in lowest terms.
    const auto same = [](Fraction a, Fraction b) {
        return static_cast<__int128>(a.numerator) * b.denominator ==
               static_cast<__int128>(b.numerator) * a.denominator;
    };
    if (allowed.empty()) {
        return takenAt ? Wrong::takenWhereRefused : Wrong::none;
    }
    if (!takenAt) {
        return Wrong::refused;
    }
    if (std::none_of(allowed.begin(), allowed.end(),
                     [&](Fraction rate) { return same(rate, *takenAt); })) {
        return Wrong::anotherRate;
    }
    // Fewer than ten durations are too few to verify either way.
    const bool kept =
        decision.kind == Decision::Kind::tooFewFrames || couldHaveKept(starts, tick, *takenAt);
    const Verdict want = starts.size() < 10 ? Verdict::notVerified
                         : kept             ? Verdict::constant
                                            : Verdict::variable;
    if (want == verdict) {
        return Wrong::none;
    }
    return want == Verdict::variable ? Wrong::variableCalledConstant
                                     : Wrong::constantCalledVariable;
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
