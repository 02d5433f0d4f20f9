#include "Media/FrameTiming.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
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
// this, or where a period is a fraction of ticks over a denominator beyond the second: a join on
// it needs no whole millisecond.
constexpr int64_t kMostPlacesToAlign = int64_t{1} << 20;
constexpr int64_t kMostPartsOfAPeriod = int64_t{1} << 14;
// The most places a millisecond clock may lie against the track's that are followed through the
// frames.
constexpr size_t kMostOffsets = 32;
// How closely, in parts in a million of the period, the frames' own line keeps a rate that a
// recorder whose clock runs off, a slow drift, a muxer's rounding or a rate written with a few
// digits leaves them at: more than those, a fifth of the tenth of a percent between a rate of
// 1001 and its whole neighbour.
constexpr long double kCloseParts = 200;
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
            // Less than one and a half periods after the frame before: on a clock of about a
            // tick a frame, the period rounded up is a frame missing, which no join hides.
            const Wide before = (Wide{starts[k - 1]} - starts.front()) * lengths.tick;
            const Interval end{
                std::max(own.low, before + lengths.periodInTicksDown * lengths.tick),
                std::min({own.high,
                          before + lengths.periodInTicksUp * lengths.tick + lengths.millisecond,
                          before + ceilDivided(3 * lengths.period, 2) - 1})};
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
    if (cycle > kMostPlacesToAlign || per > kMostPartsOfAPeriod) {
        return std::nullopt;
    }
    // Place j = q × per + r lies at q × places + its rounding of r × places ÷ per ticks, and
    // q × places runs through the multiples of gcd(places, ticks) within a stretch: the ticks
    // seen are those whose residue modulo that divisor the first `per` places give.
    const int64_t divisor = static_cast<int64_t>(
        std::gcd(static_cast<int64_t>(modulo(places, alignment.ticks)), alignment.ticks));
    std::vector<bool> residues(static_cast<size_t>(divisor), false);
    for (Wide r = 0; r < per; ++r) {
        const Wide twice = 2 * r * places;
        const Wide down = floorDivided(twice + per, 2 * per);
        residues[static_cast<size_t>(modulo(Wide{starts.front()} - down, divisor))] = true;
        if ((twice + per) % (2 * per) == 0) {
            residues[static_cast<size_t>(modulo(Wide{starts.front()} - (down - 1), divisor))] =
                true;
        }
    }
    std::vector<bool> seen(static_cast<size_t>(alignment.ticks), false);
    for (int64_t offset = 0; offset < alignment.ticks; ++offset) {
        seen[static_cast<size_t>(offset)] = residues[static_cast<size_t>(offset % divisor)];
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
// Without `joins`, no reel begins anew: the frames keep one line.
bool couldHaveKept(const std::vector<int64_t>& starts, int64_t tickNumerator,
                   int64_t tickDenominator, const FrameRate& rate,
                   std::optional<Wide> tolerance = std::nullopt, bool joins = true) {
    if (!judgeable(starts, tickNumerator, tickDenominator, rate)) {
        return false;
    }
    Lengths lengths = lengthsOf(tickNumerator, tickDenominator, rate);
    // A step stored half a period short of one or half a period past it is a frame inserted or
    // missing, whatever the clock's rounding (on a clock of about a tick a frame, two starts'
    // rounding is a whole frame).
    for (size_t k = 1; k < starts.size(); ++k) {
        const Wide twice = 2 * (Wide{starts[k]} - starts[k - 1]) * lengths.tick;
        if (twice <= lengths.period || twice >= 3 * lengths.period) {
            return false;
        }
    }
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
            // On a clock of half a millisecond a tick or more, where the header's milliseconds
            // may lie at more places than are worth following, a tick holds a whole millisecond
            // of most of them: the join needs none.
            if ((*origins)->size() > kMostOffsets) {
                return end;
            }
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
    const auto noJoin = [](size_t, const Interval&) { return Interval{}; };
    if (joins ? followed(starts, lengths, onTheTrackClock, joinedOnTheTrackClock)
              : followed(starts, lengths, onTheTrackClock, noJoin)) {
        return true;
    }
    // A period of whole milliseconds a millisecond clock stores as the track's does: frames that
    // kept it need none, and one would only hide a frame moved by a millisecond.
    if (!alignment.searched() || (Wide{1000} * rate.denominator) % rate.numerator == 0) {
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
    // On a clock of about a millisecond a tick or more, nearly every tick stores a whole
    // millisecond and nearly every offset stays: those all the frames leave, and of those as many
    // as keep the cost a small multiple of the frames', spread over the stretch (they differ only
    // by which millisecond a tick holds at its edge).
    if (offsets.size() > kMostOffsets) {
        std::erase_if(offsets, [&](int64_t offset) {
            for (size_t k = 16; k < starts.size(); ++k) {
                if (!storesAMillisecond(alignment, starts[k], offset)) {
                    return true;
                }
            }
            return false;
        });
    }
    if (offsets.size() > kMostOffsets) {
        std::sort(offsets.begin(), offsets.end());
        std::vector<int64_t> spread;
        for (size_t i = 0; i < kMostOffsets; ++i) {
            spread.push_back(offsets[i * offsets.size() / kMostOffsets]);
        }
        offsets.swap(spread);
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
        if (joins ? followed(starts, lengths, throughMilliseconds, joinedThroughMilliseconds)
                  : followed(starts, lengths, throughMilliseconds, noJoin)) {
            return true;
        }
    }
    return false;
}

// How the frames lie on a grid of `period` ticks, step by step: each step lasts a whole number of
// periods within a quarter of one (one: the next frame; two: a frame missing; a frame jittering
// stays within a quarter), or two steps that do not share one (a frame inserted between two, or
// moved by a part of a period), or it is a step alone that does not, after which the frames lie
// on the grid at another phase (a frame held, a reel joined off its place). Stretches of frames on
// the grid at one phase, each frame at its place; frames inserted or moved are left out.
struct OnTheGrid {
    struct Frame {
        size_t index = 0;
        int64_t place = 0;
    };
    // Runs of frames, one after another, kept in one array.
    class Runs {
    public:
        void begin(const Frame& frame) {
            m_begins.push_back(m_frames.size());
            m_frames.push_back(frame);
        }
        void append(const Frame& frame) { m_frames.push_back(frame); }
        void reserve(size_t frames) { m_frames.reserve(frames); }
        size_t size() const { return m_begins.size(); }
        std::span<const Frame> operator[](size_t run) const {
            const size_t end = run + 1 < m_begins.size() ? m_begins[run + 1] : m_frames.size();
            return {m_frames.data() + m_begins[run], end - m_begins[run]};
        }

        class Iterator {
        public:
            Iterator(const Runs& runs, size_t run)
                : m_runs(&runs)
                , m_run(run) {}
            std::span<const Frame> operator*() const { return (*m_runs)[m_run]; }
            Iterator& operator++() {
                ++m_run;
                return *this;
            }
            bool operator!=(const Iterator& other) const { return m_run != other.m_run; }

        private:
            const Runs* m_runs;
            size_t m_run;
        };
        Iterator begin() const { return {*this, 0}; }
        Iterator end() const { return {*this, m_begins.size()}; }

    private:
        std::vector<Frame> m_frames;
        std::vector<size_t> m_begins;
    };
    Runs stretches;
    int64_t steps = 0;
    // Steps of one period, within a quarter of one.
    int64_t singles = 0;
    // Whether some frame was inserted or moved, or a step began another stretch.
    bool anyOff = false;
};

// `steps` is the period the steps are counted in: a rate's, or one between it and a neighbour
// a tenth of a percent away, so that both find the frames on the grid alike.
OnTheGrid onTheGrid(const std::vector<int64_t>& starts, long double steps) {
    OnTheGrid grid;
    grid.steps = static_cast<int64_t>(starts.size()) - 1;
    grid.stretches.reserve(starts.size());
    grid.stretches.begin({0, 0});
    // Doubles are precise enough to count periods.
    const double perStep = static_cast<double>(1 / steps);
    const auto periodsIn = [&](int64_t ticks) { return static_cast<double>(ticks) * perStep; };
    const auto nearest = [](double periods) { return static_cast<int64_t>(periods + 0.5); };
    const auto whole = [&](double periods) {
        const int64_t count = periods >= 0.5 ? nearest(periods) : 0;
        return count >= 1 && std::fabs(periods - static_cast<double>(count)) < 0.25 ? count : 0;
    };
    int64_t place = 0;
    for (size_t k = 1; k < starts.size(); ++k) {
        const double periods = periodsIn(starts[k] - starts[k - 1]);
        if (const int64_t count = whole(periods); count > 0) {
            place += count;
            grid.stretches.append({k, place});
            grid.singles += count == 1 ? 1 : 0;
            continue;
        }
        grid.anyOff = true;
        // Two steps that do not last whole periods, and do together: frame k is off its place
        // (moved, or inserted between two); or a frame shown again at about the time of the one
        // before.
        if (k + 1 < starts.size() &&
            (whole(periodsIn(starts[k + 1] - starts[k])) == 0 || 4 * periods < 1)) {
            if (const int64_t count = whole(periodsIn(starts[k + 1] - starts[k - 1])); count > 0) {
                // Frame k is off its place; the grid goes on at frame k + 1.
                place += count;
                grid.stretches.append({k + 1, place});
                ++k;
                continue;
            }
        }
        place += std::max<int64_t>(1, nearest(periods));
        grid.stretches.begin({k, place});
    }
    return grid;
}

// Whether the step between two frames of a stretch lasts its periods of `period` ticks within
// the tolerance and a tick (the clock's rounding of two starts).
bool withinTheTolerance(const std::vector<int64_t>& starts, const OnTheGrid::Frame& from,
                        const OnTheGrid::Frame& to, long double period,
                        long double toleranceTicks) {
    const long double count = static_cast<long double>(to.place - from.place);
    return std::fabs(static_cast<long double>(starts[to.index] - starts[from.index]) -
                     count * period) <= count * toleranceTicks + 1;
}

// Steps of one period (the next frame, its place the next) within the tolerance and a tick.
int64_t exactSinglesOf(const std::vector<int64_t>& starts, const OnTheGrid& grid,
                       long double period, long double toleranceTicks) {
    int64_t exact = 0;
    for (const auto& stretch : grid.stretches) {
        for (size_t i = 1; i < stretch.size(); ++i) {
            if (stretch[i].index == stretch[i - 1].index + 1 &&
                stretch[i].place == stretch[i - 1].place + 1 &&
                withinTheTolerance(starts, stretch[i - 1], stretch[i], period, toleranceTicks)) {
                ++exact;
            }
        }
    }
    return exact;
}

// The stretches, a phase also beginning where a step departs from its periods by more than the
// tolerance and a tick (a reel joined off its place, the frames after one shifted a few ticks).
OnTheGrid::Runs phasesOf(const std::vector<int64_t>& starts, const OnTheGrid& grid,
                         long double period, long double toleranceTicks) {
    OnTheGrid::Runs phases;
    for (const auto& stretch : grid.stretches) {
        phases.begin(stretch.front());
        for (size_t i = 1; i < stretch.size(); ++i) {
            if (withinTheTolerance(starts, stretch[i - 1], stretch[i], period, toleranceTicks)) {
                phases.append(stretch[i]);
            } else {
                phases.begin(stretch[i]);
            }
        }
    }
    return phases;
}

// The frames' own period (ticks a place) on a grid: the one slope that fits every stretch at its
// own phase best (least squares), how far the frames lie from it at most (the widest a band of
// it holding a stretch must be), and how many places the stretches span.
struct OwnLine {
    long double period = 0;
    long double width = 0;
    int64_t span = 0;
    size_t stretches = 0;
    // The same slope over all the frames at their places as one line: where jitter leaves
    // stretches short, it tells more.
    long double periodOfAll = 0;
};

OwnLine ownLine(const std::vector<int64_t>& starts, const OnTheGrid& grid) {
    OwnLine line;
    long double cross = 0;
    long double square = 0;
    for (const auto& stretch : grid.stretches) {
        if (stretch.size() < 2) {
            continue;
        }
        ++line.stretches;
        line.span += stretch.back().place - stretch.front().place;
        long double meanX = 0;
        long double meanY = 0;
        for (const OnTheGrid::Frame& frame : stretch) {
            meanX += static_cast<long double>(frame.place - stretch.front().place);
            meanY += static_cast<long double>(starts[frame.index] - starts[stretch.front().index]);
        }
        meanX /= static_cast<long double>(stretch.size());
        meanY /= static_cast<long double>(stretch.size());
        for (const OnTheGrid::Frame& frame : stretch) {
            const long double x =
                static_cast<long double>(frame.place - stretch.front().place) - meanX;
            const long double y =
                static_cast<long double>(starts[frame.index] - starts[stretch.front().index]) -
                meanY;
            cross += x * y;
            square += x * x;
        }
    }
    if (square <= 0) {
        return line;
    }
    line.period = cross / square;
    {
        long double count = 0;
        long double meanX = 0;
        long double meanY = 0;
        for (const auto& stretch : grid.stretches) {
            for (const OnTheGrid::Frame& frame : stretch) {
                meanX += static_cast<long double>(frame.place);
                meanY += static_cast<long double>(starts[frame.index] - starts.front());
                ++count;
            }
        }
        meanX /= count;
        meanY /= count;
        long double allCross = 0;
        long double allSquare = 0;
        for (const auto& stretch : grid.stretches) {
            for (const OnTheGrid::Frame& frame : stretch) {
                const long double x = static_cast<long double>(frame.place) - meanX;
                allCross +=
                    x * (static_cast<long double>(starts[frame.index] - starts.front()) - meanY);
                allSquare += x * x;
            }
        }
        line.periodOfAll = allSquare > 0 ? allCross / allSquare : line.period;
    }
    for (const auto& stretch : grid.stretches) {
        long double least = std::numeric_limits<long double>::infinity();
        long double most = -least;
        for (const OnTheGrid::Frame& frame : stretch) {
            const long double off =
                static_cast<long double>(starts[frame.index] - starts[stretch.front().index]) -
                line.period * static_cast<long double>(frame.place - stretch.front().place);
            least = std::min(least, off);
            most = std::max(most, off);
        }
        line.width = std::max(line.width, most - least);
    }
    return line;
}

// Whether the rate's grid, at a phase of each stretch, holds every frame of it within a band
// `ticks` and `milliseconds` wide: each start within half of that of its place. Exact: in units of
// 1 ÷ (1000 × tick denominator × rate numerator) s, a tick is 1000 × tick numerator × rate
// numerator of them, a place 1000 × tick denominator × rate denominator, a millisecond tick
// denominator × rate numerator.
bool gridHolds(const std::vector<int64_t>& starts, const OnTheGrid::Runs& stretches,
               int64_t tickNumerator, int64_t tickDenominator, const FrameRate& rate, int64_t ticks,
               int64_t milliseconds) {
    const Wide perTick = Wide{1000} * tickNumerator * rate.numerator;
    const Wide perPlace = Wide{1000} * tickDenominator * rate.denominator;
    const Wide allowed = ticks * perTick + Wide{milliseconds} * tickDenominator * rate.numerator;
    for (const auto& stretch : stretches) {
        Wide least = 0;
        Wide most = 0;
        for (const OnTheGrid::Frame& frame : stretch) {
            const Wide off = (Wide{starts[frame.index]} - starts[stretch.front().index]) * perTick -
                             Wide{frame.place - stretch.front().place} * perPlace;
            least = std::min(least, off);
            most = std::max(most, off);
        }
        if (most - least > allowed) {
            return false;
        }
    }
    return true;
}

// The slope of the narrowest band that holds every frame at its place, where they lie in one
// stretch: the middle of the slopes at which it is narrowest (the frames' own line as their
// clock's rounding leaves it). The band's width is convex in its slope and turns only at the
// slopes of the edges of the points' hulls.
std::optional<long double> narrowestSlope(const std::vector<int64_t>& starts,
                                          const OnTheGrid& grid) {
    if (grid.stretches.size() != 1 || grid.stretches[0].size() < 2) {
        return std::nullopt;
    }
    struct Point {
        Wide x = 0;
        Wide y = 0;
    };
    std::vector<Point> above;
    std::vector<Point> below;
    const auto stretch = grid.stretches[0];
    for (const OnTheGrid::Frame& frame : stretch) {
        const Point point{frame.place - stretch.front().place,
                          Wide{starts[frame.index]} - starts[stretch.front().index]};
        for (const int side : {1, -1}) {
            std::vector<Point>& hull = side > 0 ? above : below;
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
    }
    struct Slope {
        Wide rise = 0;
        Wide run = 1;
    };
    std::vector<Slope> slopes;
    for (const std::vector<Point>* hull : {&above, &below}) {
        for (size_t i = 1; i < hull->size(); ++i) {
            slopes.push_back({(*hull)[i].y - (*hull)[i - 1].y, (*hull)[i].x - (*hull)[i - 1].x});
        }
    }
    std::sort(slopes.begin(), slopes.end(),
              [](const Slope& a, const Slope& b) { return a.rise * b.run < b.rise * a.run; });
    // The band's width at a slope, times its run.
    const auto width = [&](const Slope& slope) {
        Wide most = std::numeric_limits<Wide>::min();
        Wide least = std::numeric_limits<Wide>::max();
        for (const Point& point : above) {
            most = std::max(most, point.y * slope.run - slope.rise * point.x);
        }
        for (const Point& point : below) {
            least = std::min(least, point.y * slope.run - slope.rise * point.x);
        }
        return most - least;
    };
    // Once each, or the widths would stand level away from the least; then the least found by
    // halving (the widths fall, then rise), and the level run of slopes as narrow beside it.
    slopes.erase(std::unique(slopes.begin(), slopes.end(),
                             [](const Slope& a, const Slope& b) {
                                 return a.rise * b.run == b.rise * a.run;
                             }),
                 slopes.end());
    if (slopes.empty()) {
        return std::nullopt;
    }
    const auto narrower = [&](const Slope& a, const Slope& b) {
        return width(a) * b.run < width(b) * a.run;
    };
    const auto asNarrow = [&](const Slope& a, const Slope& b) {
        return width(a) * b.run == width(b) * a.run;
    };
    size_t low = 0;
    size_t high = slopes.size() - 1;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (narrower(slopes[middle + 1], slopes[middle])) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    size_t end = low;
    while (end + 1 < slopes.size() && asNarrow(slopes[end + 1], slopes[low])) {
        ++end;
    }
    const std::optional<Slope> first = slopes[low];
    const std::optional<Slope> last = slopes[end];
    const auto value = [](const Slope& slope) {
        return static_cast<long double>(slope.rise) / static_cast<long double>(slope.run);
    };
    return (value(*first) + value(*last)) / 2;
}

// Where the rate's period is a whole number of ticks, whether the frames' single steps last it,
// a tick more now and then where their clock ran a little slow or a tick less where it ran fast,
// never both: a clock that stores the period exactly, its frames a little off it.
// Without `aTickOff`, every single step lasts the period exactly.
bool stepsOfThePeriodExactly(const std::vector<int64_t>& starts, const OnTheGrid& grid,
                             int64_t tickNumerator, int64_t tickDenominator, const FrameRate& rate,
                             bool aTickOff) {
    const Wide ticks = Wide{tickDenominator} * rate.denominator;
    const Wide per = Wide{tickNumerator} * rate.numerator;
    if (ticks % per != 0) {
        return false;
    }
    const Wide period = ticks / per;
    int64_t exactly = 0;
    int64_t longer = 0;
    int64_t shorter = 0;
    for (const auto& stretch : grid.stretches) {
        for (size_t i = 1; i < stretch.size(); ++i) {
            if (stretch[i].place - stretch[i - 1].place != 1 ||
                stretch[i].index != stretch[i - 1].index + 1) {
                continue;
            }
            const Wide step = Wide{starts[stretch[i].index]} - starts[stretch[i - 1].index];
            if (step == period) {
                ++exactly;
            } else if (step == period + 1) {
                ++longer;
            } else if (step == period - 1) {
                ++shorter;
            } else {
                return false;
            }
        }
    }
    return exactly > 0 && (longer == 0 || shorter == 0) && (aTickOff || longer + shorter == 0);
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
    whole.kind = WholeRate::Kind::unknown;
    // Starts no clock of a movie reaches tell no rate, and would overflow the steps below.
    if (inOrder.front() < -kLargestStart || inOrder.back() > kLargestStart) {
        return whole;
    }
    const long double ticksASecond =
        static_cast<long double>(tickDenominator) / static_cast<long double>(tickNumerator);

    // The frames' middle step: most steps last one period of a rate that explains them.
    std::vector<int64_t> positive;
    for (size_t k = 1; k < inOrder.size(); ++k) {
        if (inOrder[k] > inOrder[k - 1]) {
            positive.push_back(inOrder[k] - inOrder[k - 1]);
        }
    }
    std::nth_element(positive.begin(), positive.begin() + positive.size() / 2, positive.end());
    const long double median = static_cast<long double>(positive[positive.size() / 2]);

    // How the frames lie on a grid, and their own line on it: alike for a rate of 1001 and its
    // whole neighbour, which count the steps in the same period.
    struct Counted {
        long double steps = 0;
        OnTheGrid grid;
        OwnLine own;
    };
    std::vector<std::shared_ptr<const Counted>> counts;
    struct Candidate {
        FrameRate rate;
        long double period = 0;
        long double tolerance = 0;
        std::shared_ptr<const Counted> counted;
        int64_t exactSingles = 0;
        bool byTheLine = false;
        const OnTheGrid& grid() const { return counted->grid; }
        const OwnLine& own() const { return counted->own; }
    };
    std::vector<Candidate> candidates;
    for (const FrameRate& rate : FrameRate::knownRates()) {
        if (!judgeable(inOrder, tickNumerator, tickDenominator, rate)) {
            continue;
        }
        const long double period = ticksASecond * rate.denominator / rate.numerator;
        // Where the frames' middle step lasts less than three quarters of a period or more than
        // one and a quarter, no more than half of the steps last one period within a quarter.
        if (4 * median < 3 * period || 4 * median > 5 * period) {
            continue;
        }
        const long double tolerance = std::max(period / 500, ticksASecond / 500000);
        // A rate of 1001 and its whole neighbour (24, 30, 60) count the steps in the period
        // between theirs.
        const int64_t rounded = (rate.numerator + rate.denominator - 1) / rate.denominator;
        const bool paired = rounded == 24 || rounded == 30 || rounded == 60;
        const long double counted =
            paired ? ticksASecond * 1.0005L / static_cast<long double>(rounded) : period;
        auto known = std::find_if(counts.begin(), counts.end(),
                                  [&](const auto& each) { return each->steps == counted; });
        if (known == counts.end()) {
            auto each = std::make_shared<Counted>();
            each->steps = counted;
            each->grid = onTheGrid(inOrder, counted);
            each->own = ownLine(inOrder, each->grid);
            counts.push_back(std::move(each));
            known = std::prev(counts.end());
        }
        Candidate candidate{rate, period, tolerance, *known};
        const OnTheGrid& grid = candidate.grid();
        candidate.exactSingles = exactSinglesOf(inOrder, grid, period, tolerance);
        // The rate explains the frames where most of their steps last one of its periods (never
        // half of theirs nor twice, never a rate between which and theirs frames slip a part of
        // a period) and their line keeps its period within the tolerance: on the whole, as far
        // as how far they lie from that line tells it (jitter, the clock's rounding); or, of the
        // steps that last a period within the tolerance and the clock's rounding, most do, and
        // on the whole those keep it so (a recording of uneven steps most of which keep it).
        const OwnLine& own = candidate.own();
        // Steps that begin another stretch: where more than an eighth of them do, the frames keep
        // no line of the rate long enough to tell its period.
        const bool manyStretches = 8 * static_cast<int64_t>(grid.stretches.size() - 1) > grid.steps;
        // Frames further than a quarter of a period either way from the line sit at other places
        // than the rate's grid gives them.
        const bool byTheLine = !manyStretches && 2 * grid.singles > grid.steps && own.span > 0 &&
                               2 * own.width <= period &&
                               std::fabs(own.period - period) <=
                                   tolerance + std::max<long double>(own.width, 1) *
                                                   static_cast<long double>(own.stretches) /
                                                   static_cast<long double>(own.span);
        // Steps measured to within a tick tell the period only on a clock of a few ticks to it.
        bool byTheSteps = false;
        if (manyStretches && 8 <= period && 2 * candidate.exactSingles > grid.steps) {
            // Runs of such steps one after another: their ends tell their period within the
            // rounding of two starts each.
            long double ticks = 0;
            int64_t runs = 0;
            int64_t count = 0;
            bool inRun = false;
            for (size_t k = 1; k < inOrder.size(); ++k) {
                const long double step = static_cast<long double>(inOrder[k] - inOrder[k - 1]);
                if (std::fabs(step - period) <= tolerance + 1) {
                    ticks += step;
                    ++count;
                    runs += inRun ? 0 : 1;
                    inRun = true;
                } else {
                    inRun = false;
                }
            }
            byTheSteps = count > 0 && std::fabs(ticks / static_cast<long double>(count) - period) <=
                                          tolerance + static_cast<long double>(runs) /
                                                          static_cast<long double>(count);
        }
        if (byTheLine || byTheSteps) {
            candidate.byTheLine = byTheLine;
            candidates.push_back(std::move(candidate));
        }
    }
    if (candidates.empty()) {
        // The frames' own rate: their line on the grid of their own middle step.
        const OnTheGrid own = onTheGrid(inOrder, median);
        const std::optional<long double> narrowest = narrowestSlope(inOrder, own);
        const long double period = narrowest ? *narrowest : ownLine(inOrder, own).period;
        whole.measured =
            ratePerSecond(period > 0 ? period : median, tickNumerator, tickDenominator);
        return whole;
    }
    // A rate whose line the frames keep explains them better than one most of whose steps they
    // keep, but not on the whole (film frames shown for two and three fields keep 23.976 on the
    // whole, and half of their steps are periods of 29.97).
    if (std::any_of(candidates.begin(), candidates.end(),
                    [](const Candidate& c) { return c.byTheLine; })) {
        std::erase_if(candidates, [](const Candidate& c) { return !c.byTheLine; });
    }
    whole.kind = WholeRate::Kind::known;
    const auto closest = [&](const std::vector<const Candidate*>& among) {
        const Candidate* best = among.front();
        const auto off = [](const Candidate* c) {
            return c->own().span > 0 ? std::fabs(c->own().period - c->period) / c->period
                                     : std::numeric_limits<long double>::max();
        };
        for (const Candidate* candidate : among) {
            if (off(candidate) < off(best)) {
                best = candidate;
            }
        }
        return best;
    };
    std::vector<const Candidate*> left;
    for (const Candidate& candidate : candidates) {
        left.push_back(&candidate);
    }
    // Keeps the candidates that pass, where some do.
    const auto narrow = [&](const std::function<bool(const Candidate&)>& passes) {
        std::vector<const Candidate*> passing;
        for (const Candidate* candidate : left) {
            if (passes(*candidate)) {
                passing.push_back(candidate);
            }
        }
        if (!passing.empty()) {
            left.swap(passing);
        }
    };
    const auto decided = [&](const std::vector<const Candidate*>& alike) {
        const Candidate* best = closest(alike);
        whole.rate = best->rate;
        whole.measured = best->own().span > 0
                             ? ratePerSecond(best->own().period, tickNumerator, tickDenominator)
                             : whole.measured;
        for (const Candidate* candidate : alike) {
            whole.alike.push_back(candidate->rate);
        }
        return whole;
    };
    if (left.size() == 1) {
        return decided(left);
    }
    // Of rates a tenth of a percent apart, each within the other's tolerance (24 and 23.976 over a
    // short clip or a coarse clock): the one whose grid holds each frame at its place within the
    // clock's rounding (over a thousand frames, a whole frame apart from its neighbour's; over
    // fewer on a finer clock). Where more than one does, the frames cannot tell them apart: a
    // clock that stores one's period exactly (a tick of a 24 Hz clock, 512 of 12 288 Hz), then
    // the rate the file states.
    std::vector<const Candidate*> onTheirGrid;
    for (const Candidate* candidate : left) {
        // Each stretch on the grid, where the frames lie on it in long stretches.
        const OnTheGrid& grid = candidate->grid();
        if (8 * static_cast<int64_t>(grid.stretches.size() - 1) <= grid.steps &&
            gridHolds(inOrder, grid.stretches, tickNumerator, tickDenominator, candidate->rate, 1,
                      0)) {
            onTheirGrid.push_back(candidate);
        }
    }
    const auto exactly = [&](const Candidate& c) {
        return stepsOfThePeriodExactly(inOrder, c.grid(), tickNumerator, tickDenominator, c.rate,
                                       /*aTickOff=*/false);
    };
    const auto exactlyButATick = [&](const Candidate& c) {
        return stepsOfThePeriodExactly(inOrder, c.grid(), tickNumerator, tickDenominator, c.rate,
                                       /*aTickOff=*/true);
    };
    // Or, where none does, each of two or three long phases (a reel joined a few ticks off its
    // place, frames shifted a few ticks from the middle of a clip) on the grid at its own.
    if (onTheirGrid.empty()) {
        for (const Candidate* candidate : left) {
            const OnTheGrid::Runs phases =
                phasesOf(inOrder, candidate->grid(), candidate->period, candidate->tolerance);
            bool fewAndLong = phases.size() <= 3;
            for (size_t phase = 0; phase < phases.size() && fewAndLong; ++phase) {
                fewAndLong = 4 * phases[phase].size() >= inOrder.size() / phases.size();
            }
            if (phases.size() > 1 && fewAndLong &&
                gridHolds(inOrder, phases, tickNumerator, tickDenominator, candidate->rate, 1, 0)) {
                onTheirGrid.push_back(candidate);
            }
        }
    }
    if (!onTheirGrid.empty()) {
        left.swap(onTheirGrid);
        narrow(exactly);
        return decided(left);
    }
    // None does. Of rates the frames could have kept whose period their own line keeps within
    // 200 parts in a million (a recorder whose clock runs a few parts in a million off, a slow
    // drift, a muxer's rounding, a rate written with a few digits): the one they keep, or where
    // more than one, as above.
    std::vector<const Candidate*> closely;
    for (const Candidate* candidate : left) {
        if (candidate->own().span > 0 &&
            std::fabs(candidate->own().period - candidate->period) <=
                candidate->period * kCloseParts / 1000000 &&
            couldHaveKept(inOrder, tickNumerator, tickDenominator, candidate->rate)) {
            closely.push_back(candidate);
        }
    }
    if (!closely.empty()) {
        left.swap(closely);
        narrow(exactly);
        return decided(left);
    }
    // Then the grid that holds every frame within the rounding of a millisecond clock as well (a
    // remux of Matroska, a reel joined at its millisecond, a capture clock's jitter within it;
    // a tick of whole milliseconds takes nothing more from one), else within two ticks (frames
    // shifted a tick from some frame on, or stored a tick off now and then); then a rate the
    // frames could have kept, where another they could not; then a clock that stores one rate's
    // period exactly, and frames that last it but for a tick more now and then (or less): a
    // device at that rate whose clock runs a little off it, as a phone's does.
    const bool wholeMilliseconds = (Wide{1000} * tickNumerator) % tickDenominator == 0;
    std::vector<const Candidate*> nearTheirGrid;
    for (const auto& [ticks, milliseconds] : {std::pair<int64_t, int64_t>{1, 1}, {2, 0}}) {
        if (!nearTheirGrid.empty() || (milliseconds > 0 && wholeMilliseconds)) {
            continue;
        }
        for (const Candidate* candidate : left) {
            if (gridHolds(inOrder, candidate->grid().stretches, tickNumerator, tickDenominator,
                          candidate->rate, ticks, milliseconds)) {
                nearTheirGrid.push_back(candidate);
            }
        }
    }
    if (!nearTheirGrid.empty()) {
        left.swap(nearTheirGrid);
    }
    narrow([&](const Candidate& c) {
        return couldHaveKept(inOrder, tickNumerator, tickDenominator, c.rate);
    });
    narrow(exactlyButATick);
    // The grid, of those left, that holds the frames in a band narrower by more than the clock's
    // tick than the others' (frames jittering evenly lie closest to their own rate's grid); where
    // the clock's rounding hides it, the line of all the frames nearest the rate's period.
    const auto band = [&](const Candidate* c) {
        long double widest = 0;
        for (const auto& stretch : c->grid().stretches) {
            long double least = 0;
            long double most = 0;
            for (const OnTheGrid::Frame& frame : stretch) {
                const long double off =
                    static_cast<long double>(inOrder[frame.index] -
                                             inOrder[stretch.front().index]) -
                    c->period * static_cast<long double>(frame.place - stretch.front().place);
                least = std::min(least, off);
                most = std::max(most, off);
            }
            widest = std::max(widest, most - least);
        }
        return widest;
    };
    long double narrowest = std::numeric_limits<long double>::infinity();
    for (const Candidate* candidate : left) {
        narrowest = std::min(narrowest, band(candidate));
    }
    std::vector<const Candidate*> closestBands;
    for (const Candidate* candidate : left) {
        if (band(candidate) <= narrowest + 1) {
            closestBands.push_back(candidate);
        }
    }
    const Candidate* nearest = closestBands.front();
    const auto offOfAll = [](const Candidate* c) {
        return std::fabs(c->own().periodOfAll - c->period) / c->period;
    };
    for (const Candidate* candidate : closestBands) {
        if (offOfAll(candidate) < offOfAll(nearest)) {
            nearest = candidate;
        }
    }
    return decided({nearest});
}
