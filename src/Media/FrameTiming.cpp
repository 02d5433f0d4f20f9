#include "Media/FrameTiming.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <tuple>

namespace {

using Wide = __int128;

// Beyond these no clock of a movie reaches: starts of crafted files keep nothing, and the
// arithmetic below stays within 128 bits.
constexpr int64_t kLargestStart = int64_t{1} << 61;
constexpr int64_t kLargestRatePart = int64_t{1} << 20;
// The longest span of starts judged, in the units below (some 30 000 years).
constexpr Wide kLargestSpan = Wide{1} << 120;
// Where a millisecond clock and the track's line up less often than every this many ticks (or
// milliseconds), where the millisecond clock lay against the track's is not searched: such a
// movie is judged on its track's clock alone, and a join on it needs no whole millisecond.
constexpr int64_t kMostAlignment = int64_t{1} << 16;
// Likewise where the rate's grid and the millisecond clock line up only after more places than
// this: a join on it needs no whole millisecond.
constexpr int64_t kMostPlacesToAlign = int64_t{1} << 20;
// Rates whose lines the frames cannot tell apart are weighed by how little their frames depart
// from each only up to this many frames; more frames tell the lines apart.
constexpr size_t kMostFramesToWeigh = 20000;
// More places than any movie has; a start that far off the others keeps no rate.
constexpr int64_t kMostPlaces = int64_t{1} << 40;
// How far in frames per second the frames' own line may lie off a known rate and still be it (a
// rate written with a few digits is the same rate; 23.99 fps is not 24).
constexpr double kOwnRateTolerance = 0.001;

// `by` is positive in all of these.
Wide floorDivided(Wide value, Wide by) {
    Wide quotient = value / by;
    if (value % by != 0 && value < 0) {
        --quotient;
    }
    return quotient;
}

Wide ceilDivided(Wide value, Wide by) {
    return -floorDivided(-value, by);
}

Wide modulo(Wide value, Wide by) {
    return value - floorDivided(value, by) * by;
}

// Lengths in units of 1 ÷ (500 000 × tick denominator × rate numerator) seconds, in which a tick,
// a millisecond, the period, its tolerance and their halves are whole.
struct Lengths {
    Wide tick = 0;
    Wide millisecond = 0;
    Wide period = 0;
    // The larger of 0.2 % of the period and 2 µs.
    Wide tolerance = 0;
    // The period on the track's clock, rounded down and up: how long a muxer stores a frame.
    Wide periodInTicksDown = 0;
    Wide periodInTicksUp = 0;
};

Lengths lengthsOf(int64_t tickNumerator, int64_t tickDenominator, const FrameRate& rate) {
    Lengths lengths;
    lengths.tick = Wide{500000} * rate.numerator * tickNumerator;
    lengths.millisecond = Wide{500} * tickDenominator * rate.numerator;
    lengths.period = Wide{500000} * tickDenominator * rate.denominator;
    lengths.tolerance = std::max(Wide{1000} * tickDenominator * rate.denominator,
                                 Wide{tickDenominator} * rate.numerator);
    lengths.periodInTicksDown = floorDivided(lengths.period, lengths.tick);
    lengths.periodInTicksUp = ceilDivided(lengths.period, lengths.tick);
    return lengths;
}

bool clockAndRateJudgeable(int64_t tickNumerator, int64_t tickDenominator, const FrameRate& rate) {
    return tickNumerator >= 1 && tickDenominator >= 1 &&
           tickNumerator <= std::numeric_limits<int32_t>::max() &&
           tickDenominator <= std::numeric_limits<int32_t>::max() && rate.numerator >= 1 &&
           rate.denominator >= 1 && rate.numerator <= kLargestRatePart &&
           rate.denominator <= kLargestRatePart;
}

// `starts` in increasing order.
bool judgeable(const std::vector<int64_t>& starts, int64_t tickNumerator, int64_t tickDenominator,
               const FrameRate& rate) {
    if (!clockAndRateJudgeable(tickNumerator, tickDenominator, rate) || starts.empty() ||
        starts.front() < -kLargestStart || starts.back() > kLargestStart) {
        return false;
    }
    const Wide tick = lengthsOf(tickNumerator, tickDenominator, rate).tick;
    return (Wide{starts.back()} - starts.front()) < kLargestSpan / tick;
}

// How a millisecond clock lies against the track's: `ticks` ticks are `milliseconds`
// milliseconds, and the ticks at which a whole millisecond is stored, counted within one such
// stretch. Empty (ticks 0) where the two line up too seldom to search.
struct Alignment {
    int64_t ticks = 0;
    int64_t milliseconds = 0;
    std::vector<bool> storesAMillisecond;

    bool searched() const { return ticks > 0; }
};

Alignment alignmentOf(int64_t tickNumerator, int64_t tickDenominator) {
    const int64_t common = std::gcd(tickDenominator, int64_t{1000} * tickNumerator);
    Alignment alignment;
    const int64_t ticks = tickDenominator / common;
    const int64_t milliseconds = int64_t{1000} * tickNumerator / common;
    if (ticks > kMostAlignment || milliseconds > kMostAlignment) {
        return alignment;
    }
    alignment.ticks = ticks;
    alignment.milliseconds = milliseconds;
    alignment.storesAMillisecond.assign(static_cast<size_t>(ticks), false);
    // Millisecond m lies at m × ticks ÷ milliseconds ticks; a half rounds either way.
    for (int64_t m = 0; m < milliseconds; ++m) {
        const Wide twice = 2 * Wide{m} * ticks;
        const Wide down = floorDivided(twice + milliseconds, 2 * Wide{milliseconds});
        alignment.storesAMillisecond[static_cast<size_t>(modulo(down, ticks))] = true;
        if ((twice + milliseconds) % (2 * Wide{milliseconds}) == 0) {
            alignment.storesAMillisecond[static_cast<size_t>(modulo(down - 1, ticks))] = true;
        }
    }
    return alignment;
}

bool storesAMillisecond(const Alignment& alignment, Wide start, Wide offset) {
    return alignment
        .storesAMillisecond[static_cast<size_t>(modulo(start - offset, alignment.ticks))];
}

struct Interval {
    Wide low = 0;
    Wide high = -1;
    bool empty() const { return low > high; }
};

// Where the true start of a frame may lie: a few disjoint intervals, in increasing order.
using Spans = std::vector<Interval>;

// The spans a period within the tolerance after `from` reaches, within `own`.
// Moves `spans` on by a period within the tolerance, within `own`.
void step(Spans& spans, const Interval& own, const Lengths& lengths) {
    size_t kept = 0;
    for (const Interval& span : spans) {
        const Interval next{std::max(span.low + lengths.period - lengths.tolerance, own.low),
                            std::min(span.high + lengths.period + lengths.tolerance, own.high)};
        if (next.empty()) {
            continue;
        }
        if (kept > 0 && next.low <= spans[kept - 1].high) {
            spans[kept - 1].high = std::max(spans[kept - 1].high, next.high);
        } else {
            spans[kept++] = next;
        }
    }
    spans.resize(kept);
}

void addSpan(Spans& spans, const Interval& span) {
    if (span.empty()) {
        return;
    }
    auto at = std::lower_bound(spans.begin(), spans.end(), span,
                               [](const Interval& a, const Interval& b) { return a.low < b.low; });
    at = spans.insert(at, span);
    // Merge with the spans it reaches, before and after.
    if (at != spans.begin() && std::prev(at)->high >= at->low) {
        std::prev(at)->high = std::max(std::prev(at)->high, at->high);
        at = std::prev(spans.erase(at));
    }
    while (std::next(at) != spans.end() && std::next(at)->low <= at->high) {
        at->high = std::max(at->high, std::next(at)->high);
        spans.erase(std::next(at));
    }
}

// Follows the true starts through the frames: each frame's own interval (`here`) met with where a
// period within the tolerance from the frame before reaches. A reel joined at a frame begins them
// anew, half a second at least after the reel before began: at the end of that reel (its last
// frame lasting a period on the track's clock, rounded either way) or up to a millisecond later,
// at a whole millisecond of the movie header's clock (`joinAt` narrows a span to those). On a
// clock of two ticks a millisecond or fewer the join may hide in the rounding, and the frames go
// on from it for a while before they cannot: a reel may have begun at any frame since. On a
// finer one a reel begins where the frames cannot go on. Whether the frames could have kept the
// period so.
template <class IntervalOf, class JoinAt>
bool followed(const std::vector<int64_t>& starts, const Lengths& lengths, IntervalOf here,
              JoinAt joinAt) {
    const Interval first = here(0);
    if (first.empty()) {
        return false;
    }
    Spans reach{first};
    // Where the frames would be, had a reel begun at one of the frames since the reel before.
    Spans joined;
    const bool joinsHide = lengths.millisecond <= 2 * lengths.tick;
    const Wide halfASecond = 500 * lengths.millisecond;
    int64_t reelStart = starts.front();
    for (size_t k = 1; k < starts.size(); ++k) {
        const Interval own = here(k);
        if (own.empty()) {
            return false;
        }
        step(reach, own, lengths);
        if (joinsHide) {
            step(joined, own, lengths);
        } else {
            joined.clear();
        }
        if ((Wide{starts[k]} - reelStart) * lengths.tick >= halfASecond &&
            (joinsHide || reach.empty())) {
            const Wide before = (Wide{starts[k - 1]} - starts.front()) * lengths.tick;
            const Interval end{std::max(own.low, before + lengths.periodInTicksDown * lengths.tick),
                               std::min(own.high, before + lengths.periodInTicksUp * lengths.tick +
                                                      lengths.millisecond)};
            if (!end.empty()) {
                addSpan(joined, joinAt(k, end));
            }
        }
        if (reach.empty()) {
            if (joined.empty()) {
                return false;
            }
            reach.swap(joined);
            joined.clear();
            reelStart = starts[k];
        }
    }
    return true;
}

// The whole milliseconds that the track's clock stores at a tick `at` ticks (within an alignment
// stretch) past the millisecond clock's offset: their times from that tick, in units, in
// increasing order.
std::vector<Wide> millisecondsAroundATick(int64_t at, const Alignment& alignment,
                                          const Lengths& lengths) {
    // Half a millisecond is whole in units of a tick ÷ (2 × milliseconds).
    const Wide unit = lengths.tick / (2 * Wide{alignment.milliseconds});
    std::vector<Wide> around;
    for (Wide m =
             ceilDivided((2 * Wide{at} - 1) * alignment.milliseconds, 2 * Wide{alignment.ticks});
         m <= floorDivided((2 * Wide{at} + 1) * alignment.milliseconds, 2 * Wide{alignment.ticks});
         ++m) {
        around.push_back((2 * m * alignment.ticks - 2 * Wide{at} * alignment.milliseconds) * unit);
    }
    return around;
}

// The whole milliseconds of a clock whose milliseconds lie `offset` ticks (mod the alignment's
// ticks) from the track's, that the track's clock stores at the tick of frame k: their span, in
// units from the first frame's stored start, within `within`; empty where none.
Interval millisecondsStoredAt(const std::vector<int64_t>& starts, size_t k, int64_t offset,
                              const Alignment& alignment, const Lengths& lengths,
                              const Interval& within) {
    // The offset as ticks at or before the first frame, so that every product stays small.
    const Wide before =
        Wide{starts.front()} - modulo(Wide{starts.front()} - offset, alignment.ticks);
    const Wide at = Wide{starts[k]} - before;
    const Wide first =
        ceilDivided((2 * at - 1) * alignment.milliseconds, 2 * Wide{alignment.ticks});
    const Wide last =
        floorDivided((2 * at + 1) * alignment.milliseconds, 2 * Wide{alignment.ticks});
    // Half a millisecond is whole in units of a tick ÷ (2 × milliseconds).
    const Wide unit = lengths.tick / (2 * Wide{alignment.milliseconds});
    const Wide shift = 2 * (before - starts.front()) * alignment.milliseconds;
    Interval span{std::numeric_limits<Wide>::max(), std::numeric_limits<Wide>::min()};
    for (Wide m = first; m <= last; ++m) {
        const Wide point = (shift + 2 * m * alignment.ticks) * unit;
        if (point >= within.low && point <= within.high) {
            span.low = std::min(span.low, point);
            span.high = std::max(span.high, point);
        }
    }
    return span;
}

// Where the millisecond clock of the movie's header may lie against the track's (offsets in
// ticks within one alignment stretch): at a place of the rate's grid at or before the first
// frame, which the track's clock stored at its nearest tick. None where too many to list.
std::optional<std::vector<int64_t>> firstReelOrigins(const std::vector<int64_t>& starts,
                                                     int64_t tickNumerator, int64_t tickDenominator,
                                                     const FrameRate& rate,
                                                     const Alignment& alignment) {
    // A period is `places` ÷ `per` ticks, reduced.
    Wide places = Wide{rate.denominator} * tickDenominator;
    Wide per = Wide{rate.numerator} * tickNumerator;
    Wide common = places;
    for (Wide other = per; other != 0;) {
        const Wide rest = common % other;
        common = other;
        other = rest;
    }
    places /= common;
    per /= common;
    // The places repeat their ticks within an alignment stretch after `per` × ticks of them.
    const Wide cycle = per * alignment.ticks;
    if (cycle > kMostPlacesToAlign) {
        return std::nullopt;
    }
    std::vector<bool> seen(static_cast<size_t>(alignment.ticks), false);
    for (Wide j = 0; j < cycle; ++j) {
        const Wide twice = 2 * j * places;
        const Wide down = floorDivided(twice + per, 2 * per);
        seen[static_cast<size_t>(modulo(Wide{starts.front()} - down, alignment.ticks))] = true;
        if ((twice + per) % (2 * per) == 0) {
            seen[static_cast<size_t>(modulo(Wide{starts.front()} - (down - 1), alignment.ticks))] =
                true;
        }
    }
    std::vector<int64_t> origins;
    for (int64_t offset = 0; offset < alignment.ticks; ++offset) {
        if (seen[static_cast<size_t>(offset)]) {
            origins.push_back(offset);
        }
    }
    return origins;
}

// Whether the frames, in increasing order, could have kept the rate (see the header).
// With `tolerance` (units), each duration may depart from the period by that instead.
bool couldHaveKept(const std::vector<int64_t>& starts, int64_t tickNumerator,
                   int64_t tickDenominator, const FrameRate& rate,
                   std::optional<Wide> tolerance = std::nullopt) {
    if (!judgeable(starts, tickNumerator, tickDenominator, rate)) {
        return false;
    }
    Lengths lengths = lengthsOf(tickNumerator, tickDenominator, rate);
    if (tolerance) {
        lengths.tolerance = *tolerance;
    }
    const Alignment alignment = alignmentOf(tickNumerator, tickDenominator);

    // On the track's clock alone: each true start within half a tick of its stored one. The
    // header's milliseconds lie where the first reel began, at a place of the grid: the
    // offsets still possible, found at the first join.
    const auto onTheTrackClock = [&](size_t k) {
        const Wide at = (Wide{starts[k]} - starts.front()) * lengths.tick;
        return Interval{at - lengths.tick / 2, at + lengths.tick / 2};
    };
    std::optional<std::optional<std::vector<int64_t>>> origins;
    std::vector<std::vector<Wide>> aroundTicks(
        alignment.searched() ? static_cast<size_t>(alignment.ticks) : 0);
    const auto joinedOnTheTrackClock = [&](size_t k, const Interval& end) {
        if (!alignment.searched()) {
            return end;
        }
        if (!origins) {
            origins = firstReelOrigins(starts, tickNumerator, tickDenominator, rate, alignment);
        }
        if (!*origins) {
            return end;
        }
        if (lengths.millisecond <= 2 * lengths.tick) {
            // A join may hide here, and this frame is one of several it may have been at: the
            // whole milliseconds of every offset, as times from the frame's stored start, depend
            // only on where the frame lies within an alignment stretch.
            const size_t residue = static_cast<size_t>(modulo(starts[k], alignment.ticks));
            std::vector<Wide>& around = aroundTicks[residue];
            if (around.empty()) {
                for (const int64_t offset : **origins) {
                    const std::vector<Wide> each = millisecondsAroundATick(
                        static_cast<int64_t>(modulo(Wide{starts[k]} - offset, alignment.ticks)),
                        alignment, lengths);
                    around.insert(around.end(), each.begin(), each.end());
                }
                std::sort(around.begin(), around.end());
            }
            const Wide at = (Wide{starts[k]} - starts.front()) * lengths.tick;
            const auto first = std::lower_bound(around.begin(), around.end(), end.low - at);
            const auto last = std::upper_bound(around.begin(), around.end(), end.high - at);
            return first == last ? Interval{} : Interval{*first + at, *std::prev(last) + at};
        }
        // Reels begin only where the frames cannot go on: the offsets that place this one are the
        // only ones left.
        Interval span{std::numeric_limits<Wide>::max(), std::numeric_limits<Wide>::min()};
        std::erase_if(**origins, [&](int64_t offset) {
            const Interval stored =
                millisecondsStoredAt(starts, k, offset, alignment, lengths, end);
            span.low = std::min(span.low, stored.low);
            span.high = std::max(span.high, stored.high);
            return stored.empty();
        });
        return span;
    };
    if (followed(starts, lengths, onTheTrackClock, joinedOnTheTrackClock)) {
        return true;
    }
    if (!alignment.searched()) {
        return false;
    }

    // Through a millisecond clock that lay `offset` ticks before the track's: the offsets at
    // which the first frames all store a whole millisecond.
    std::vector<int64_t> offsets;
    for (int64_t stored = 0; stored < alignment.ticks; ++stored) {
        if (!alignment.storesAMillisecond[static_cast<size_t>(stored)]) {
            continue;
        }
        const int64_t offset =
            static_cast<int64_t>(modulo(Wide{starts.front()} - stored, alignment.ticks));
        bool all = true;
        for (size_t k = 1; k < std::min<size_t>(starts.size(), 16) && all; ++k) {
            all = storesAMillisecond(alignment, starts[k], offset);
        }
        if (all) {
            offsets.push_back(offset);
        }
    }
    const Interval everywhere{std::numeric_limits<Wide>::min(), std::numeric_limits<Wide>::max()};
    for (const int64_t offset : offsets) {
        const auto throughMilliseconds = [&](size_t k) {
            const Interval stored =
                millisecondsStoredAt(starts, k, offset, alignment, lengths, everywhere);
            return stored.empty() ? stored
                                  : Interval{stored.low - lengths.millisecond / 2,
                                             stored.high + lengths.millisecond / 2};
        };
        const auto joinedThroughMilliseconds = [&](size_t k, const Interval& end) {
            return millisecondsStoredAt(starts, k, offset, alignment, lengths, end);
        };
        if (followed(starts, lengths, throughMilliseconds, joinedThroughMilliseconds)) {
            return true;
        }
    }
    return false;
}

// The least departure from the period with which the frames could have kept the rate, in whole
// halves of the tolerance: none for frames that follow it as the clocks stored them, more the
// further they wander from it (a neighbouring rate a short clip cannot rule out drifts from its
// frames). None where even half a period would not do.
std::optional<long double> leastDeparture(const std::vector<int64_t>& starts, int64_t tickNumerator,
                                          int64_t tickDenominator, const FrameRate& rate) {
    const Lengths lengths = lengthsOf(tickNumerator, tickDenominator, rate);
    Wide low = 0;
    Wide high = lengths.period / 2;
    if (!couldHaveKept(starts, tickNumerator, tickDenominator, rate, high)) {
        return std::nullopt;
    }
    while (low < high) {
        const Wide middle = low + (high - low) / 2;
        if (couldHaveKept(starts, tickNumerator, tickDenominator, rate, middle)) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    // In halves of the tolerance: a departure of less than that is no drift a clip shows.
    return std::floor(static_cast<long double>(2 * low) /
                      static_cast<long double>(lengths.tolerance));
}

// Where each frame lies on a grid of `period` ticks, in periods from the first: each step counts
// the periods it spans, to the nearest, and a part of a period left over from a step that is not
// near a whole number of them (a frame moved by half a period, one inserted between two) goes
// with the next step.
std::vector<int64_t> placesOf(const std::vector<int64_t>& starts, long double period) {
    std::vector<int64_t> places{0};
    places.reserve(starts.size());
    const long double perTick = 1 / period;
    long double carried = 0;
    for (size_t k = 1; k < starts.size(); ++k) {
        const long double periods =
            static_cast<long double>(starts[k] - starts[k - 1]) * perTick + carried;
        const long double count = std::floor(periods + 0.5L);
        const long double left = periods - count;
        carried = std::fabs(left) > 0.25L ? left : 0;
        const int64_t next = places.back() + static_cast<int64_t>(std::max(0.0L, count));
        places.push_back(std::min(next, kMostPlaces + 1));
    }
    return places;
}

// The frames as points, each at its place (x) and its start in ticks from the first (y), held
// between the hull above them and the hull below: how wide a band of any slope must be to hold
// them all, and the slope of the narrowest, the frames' own line.
class Band {
public:
    Band(const std::vector<int64_t>& starts, const std::vector<int64_t>& places) {
        for (size_t k = 0; k < starts.size(); ++k) {
            const Point point{places[k], Wide{starts[k]} - starts.front()};
            add(m_above, point, 1);
            add(m_below, point, -1);
        }
        m_span = static_cast<long double>(places.back() - places.front());
    }

    bool measurable() const { return m_span > 0; }

    // The least width of a band of this slope (ticks a place) that holds every frame.
    long double width(long double slope) const {
        long double highest = -std::numeric_limits<long double>::infinity();
        long double lowest = std::numeric_limits<long double>::infinity();
        for (const Point& point : m_above) {
            highest = std::max(highest, offset(point, slope));
        }
        for (const Point& point : m_below) {
            lowest = std::min(lowest, offset(point, slope));
        }
        return highest - lowest;
    }

    // The slope of the narrowest band. The width is convex in the slope, and no slope further
    // from any other than twice that one's width over the span narrows it.
    long double narrowestSlope() const {
        const Point& first = m_below.front();
        const Point& last = m_above.back();
        const long double guess =
            static_cast<long double>(last.y - first.y) / static_cast<long double>(last.x - first.x);
        const long double reach = 2 * width(guess) / m_span + 1e-9L * std::fabs(guess);
        long double low = guess - reach;
        long double high = guess + reach;
        for (int i = 0; i < 120 && low < high; ++i) {
            const long double left = low + (high - low) / 3;
            const long double right = high - (high - low) / 3;
            if (width(left) <= width(right)) {
                high = right;
            } else {
                low = left;
            }
        }
        return (low + high) / 2;
    }

private:
    struct Point {
        Wide x = 0;
        Wide y = 0;
    };

    static long double offset(const Point& point, long double slope) {
        return static_cast<long double>(point.y) - slope * static_cast<long double>(point.x);
    }

    // Keeps the hull on `side` (1 above, -1 below) of the points added so far, in increasing x.
    static void add(std::vector<Point>& hull, const Point& point, int side) {
        if (!hull.empty() && hull.back().x == point.x) {
            if (side * (point.y - hull.back().y) <= 0) {
                return;
            }
            hull.pop_back();
        }
        while (hull.size() >= 2) {
            const Point& o = hull[hull.size() - 2];
            const Point& a = hull.back();
            const Wide turn = (a.x - o.x) * (point.y - o.y) - (a.y - o.y) * (point.x - o.x);
            if (side * turn < 0) {
                break;
            }
            hull.pop_back();
        }
        hull.push_back(point);
    }

    std::vector<Point> m_above;
    std::vector<Point> m_below;
    long double m_span = 0;
};

int64_t singleSteps(const std::vector<int64_t>& places) {
    int64_t single = 0;
    for (size_t k = 1; k < places.size(); ++k) {
        single += places[k] - places[k - 1] == 1 ? 1 : 0;
    }
    return single;
}

double ratePerSecond(long double periodInTicks, int64_t tickNumerator, int64_t tickDenominator) {
    const long double rate = static_cast<long double>(tickDenominator) /
                             (static_cast<long double>(tickNumerator) * periodInTicks);
    return std::isfinite(static_cast<double>(rate)) && rate > 0 ? static_cast<double>(rate) : 0;
}

} // namespace

FrameTiming::Judgement FrameTiming::judge(std::vector<int64_t> starts, int64_t tickNumerator,
                                          int64_t tickDenominator, const FrameRate& rate) {
    Judgement judgement;
    judgement.rate = rate;
    judgement.durations = starts.empty() ? 0 : static_cast<int64_t>(starts.size()) - 1;
    std::sort(starts.begin(), starts.end());
    judgement.kept = couldHaveKept(starts, tickNumerator, tickDenominator, rate);
    return judgement;
}

FrameTiming::WholeRate FrameTiming::rateOnTheWhole(const std::vector<int64_t>& starts,
                                                   int64_t tickNumerator, int64_t tickDenominator) {
    std::vector<int64_t> inOrder = starts;
    std::sort(inOrder.begin(), inOrder.end());
    WholeRate whole;
    if (inOrder.size() < 2 || inOrder.front() == inOrder.back() ||
        !clockAndRateJudgeable(tickNumerator, tickDenominator, FrameRate::fps25())) {
        return whole;
    }
    const int64_t steps = static_cast<int64_t>(inOrder.size()) - 1;
    const long double tick =
        static_cast<long double>(tickNumerator) / static_cast<long double>(tickDenominator);

    // The frames' own line: their places counted in their own median step.
    std::vector<int64_t> positive;
    for (size_t k = 1; k < inOrder.size(); ++k) {
        if (inOrder[k] > inOrder[k - 1]) {
            positive.push_back(inOrder[k] - inOrder[k - 1]);
        }
    }
    std::nth_element(positive.begin(), positive.begin() + positive.size() / 2, positive.end());
    const long double median = static_cast<long double>(positive[positive.size() / 2]);
    const std::vector<int64_t> ownPlaces = placesOf(inOrder, median);
    const Band own(inOrder, ownPlaces);
    const long double ownPeriod = own.measurable() ? own.narrowestSlope() : median;
    // The least width of a line that holds the frames at their places on any grid.
    long double narrowest = own.measurable() ? own.width(ownPeriod) : 0;

    struct Candidate {
        FrameRate rate;
        int64_t single = 0;
        // The frames' own period (ticks) at their places on the rate's grid.
        long double ownPeriod = 0;
        // How wide a band of the slopes of the rates within the tolerance of this one must be to
        // hold the frames, and how far their own period lies from the rate's, relative to it.
        long double width = 0;
        long double closeness = 0;
        // How wide the narrowest band of any slope that holds the frames at these places is.
        long double narrowest = 0;
        bool measured = false;
        // Whether the frames could have kept the rate, and with how little departure.
        bool kept = false;
        long double departure = 0;
    };
    std::vector<Candidate> candidates;
    int64_t mostSingle = singleSteps(ownPlaces);
    for (const FrameRate& rate : FrameRate::knownRates()) {
        if (!judgeable(inOrder, tickNumerator, tickDenominator, rate)) {
            continue;
        }
        const long double fps = static_cast<long double>(rate.numerator) / rate.denominator;
        const long double period = 1 / (fps * tick);
        // Where the frames' middle step lasts less than half a period or one and a half, no more
        // than half of the steps last one period.
        if (2 * median < period || 2 * median >= 3 * period) {
            continue;
        }
        const std::vector<int64_t> places = placesOf(inOrder, period);
        Candidate candidate{rate, singleSteps(places)};
        mostSingle = std::max(mostSingle, candidate.single);
        const Band band(inOrder, places);
        if (band.measurable() && places.back() <= kMostPlaces) {
            candidate.measured = true;
            candidate.ownPeriod = band.narrowestSlope();
            candidate.closeness = std::fabs(candidate.ownPeriod - period) / period;
            candidate.width =
                band.width(std::clamp(candidate.ownPeriod, 1 / ((fps + kOwnRateTolerance) * tick),
                                      1 / ((fps - kOwnRateTolerance) * tick)));
            candidate.narrowest = band.width(candidate.ownPeriod);
        }
        candidates.push_back(candidate);
    }
    // Most steps last one period; a rate at which a quarter fewer do than at another, or than
    // at their own, fits the frames as half of theirs does or invents frames missing (twice
    // their rate holds a frame moved by half a period on its line, but with a place between
    // every two frames; 60 fps holds 48 fps frames with every fourth missing).
    std::vector<Candidate*> fitting;
    for (Candidate& candidate : candidates) {
        if (candidate.measured && 3 * candidate.single >= 2 * steps &&
            4 * candidate.single > 3 * mostSingle) {
            fitting.push_back(&candidate);
            narrowest = std::min(narrowest, candidate.narrowest);
        }
    }
    // A line of the rate holds the frames within a band as wide as their own narrowest and as
    // much again (a reel joined a millisecond late, frames jittering, lie off any line), or a tick
    // more (the clock's rounding of each start).
    std::erase_if(fitting, [&](const Candidate* candidate) {
        return candidate->width > narrowest + std::max<long double>(narrowest, 1);
    });
    if (fitting.empty()) {
        whole.kind = WholeRate::Kind::unknown;
        whole.measured = ratePerSecond(ownPeriod, tickNumerator, tickDenominator);
        return whole;
    }
    const Candidate* best = nullptr;
    // Of rates the frames cannot tell apart: one they could have kept, then the one they could
    // have kept with the least departure from its period (on a clip too short for the lines to
    // tell, a neighbouring rate drifts from the frames), then the one whose line holds them
    // closest, then the one closest to their own.
    const bool weighDepartures = fitting.size() > 1 && inOrder.size() <= kMostFramesToWeigh;
    for (Candidate* candidate : fitting) {
        candidate->kept = fitting.size() > 1 &&
                          couldHaveKept(inOrder, tickNumerator, tickDenominator, candidate->rate);
        // Weighed among rates the frames could have kept: frames moved or missing depart from
        // any rate, and a neighbouring rate's drift may hide a part of it.
        const std::optional<long double> departure =
            weighDepartures && candidate->kept
                ? leastDeparture(inOrder, tickNumerator, tickDenominator, candidate->rate)
                : std::optional<long double>(0);
        candidate->departure = departure.value_or(std::numeric_limits<long double>::max());
    }
    const auto rank = [](const Candidate* c) {
        return std::tuple(c->kept, -c->departure, -c->width, -c->closeness);
    };
    for (const Candidate* candidate : fitting) {
        if (!best || rank(candidate) > rank(best)) {
            best = candidate;
        }
    }
    // Rates the frames could have kept alike, which nothing in them tells apart.
    for (const Candidate* candidate : fitting) {
        if (best->kept && candidate->kept && candidate->departure == best->departure) {
            whole.alike.push_back(candidate->rate);
        }
    }
    whole.kind = WholeRate::Kind::known;
    whole.rate = best->rate;
    whole.measured = ratePerSecond(best->ownPeriod, tickNumerator, tickDenominator);
    return whole;
}
