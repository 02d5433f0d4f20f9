#include "Media/FrameTiming.h"

#include <algorithm>
#include <array>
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
    // rounding is a whole frame); unless the frames come back to their places, one such step
    // answered by the other before the next: frames wandering across the rounding of a clock of a
    // tick a frame, stored a tick late for a while, or early. The last may go unanswered where
    // the frames came back before (they end beyond the rounding).
    int64_t shift = 0;
    bool cameBack = false;
    for (size_t k = 1; k < starts.size(); ++k) {
        const Wide twice = 2 * (Wide{starts[k]} - starts[k - 1]) * lengths.tick;
        const int64_t before = shift;
        if (twice <= lengths.period) {
            --shift;
        } else if (twice >= 3 * lengths.period) {
            ++shift;
        }
        cameBack = cameBack || (before != 0 && shift == 0);
        if (twice >= 5 * lengths.period || shift < -1 || shift > 1) {
            return false;
        }
    }
    if (shift != 0 && !cameBack) {
        return false;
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

// The frames' own period (ticks a place) on a grid: the one slope that fits every stretch at its
// own phase best (least squares), how far the frames lie from it at most (the widest a band of
// it holding a stretch must be), and how many places the stretches span.
struct OwnLine {
    long double period = 0;
    long double width = 0;
    int64_t span = 0;
    size_t stretches = 0;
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

// How the frames lie on the grid of one rate, frame by frame. Each step is counted in whole
// periods, the nearest (one: the next frame; several: frames missing or a still screen), and
// each frame then has its place on the grid. Frames follow one another in stretches at one
// phase; a stretch ends where a frame and the one after it lie more than three eighths of a
// period off the stretch's phase (a frame held or inserted, a reel joined, frames at another
// rate drifting off the grid); a frame alone that far off was moved and is left out.
struct OnTheRate {
    // Ticks spent in stretches whose own line keeps the period within 0.2 %, as far as their
    // frames' spread about it and the clock's tick tell.
    long double time = 0;
    // Ticks of the steps from one stretch to the next (a join), which belong to neither.
    long double between = 0;
    // Of those steps, how many last one period.
    int64_t singles = 0;
    // Of those steps, how many in all, and how many last a multiple of two, three, five or
    // seven periods: where nearly all last a multiple of one of these, the frames' own rate is
    // that fraction of this one (15 fps on the grid of 30, 12 on 60).
    int64_t steps = 0;
    std::array<int64_t, 4> multiples{};
    static constexpr std::array<int64_t, 4> kFactors{2, 3, 5, 7};
    bool ownRateIsAFraction() const {
        return std::any_of(multiples.begin(), multiples.end(),
                           [&](int64_t count) { return 8 * count > 7 * steps; });
    }
    // Frames that find no place of their own on the grid, one at that of the frame before: more
    // than one in eight, and the frames come faster than the rate (48 fps on the grid of 30).
    int64_t frames = 0;
    int64_t placeless = 0;
    bool framesComeFaster() const { return 8 * placeless > frames; }
    // The line of the stretches kept, each at its own phase (least squares): how far its slope
    // lies from the period, and how surely the frames tell it (one standard deviation).
    long double off = 0;
    long double offUncertainty = 0;
    long double offDeviation = 0;
    // How wide a band of the grid itself, each stretch at its phase, holds every frame: within a
    // tick, the grid holds each frame as the clock rounded it.
    long double gridBand = 0;
    bool hasLine = false;
};

// What onTheRate works in, kept from one rate to the next so that a long movie's frames are
// laid out once.
struct OnTheRateScratch {
    // Each frame at a start of its own, its place on the grid and how far it lies from it
    // (ticks, from the first frame).
    struct Frame {
        int64_t place;
        double offset;
    };
    std::vector<Frame> frames;
    std::vector<double> moves;
    std::vector<int64_t> places;
    std::vector<uint32_t> beyond;
    std::vector<char> alone;
};

// The nearest whole number, halves up, without the library's call, a good part of the whole
// count where the processor rounds in no single instruction.
int64_t roundedHalfUp(double value) {
    const double up = value + 0.5;
    const auto whole = static_cast<int64_t>(up);
    return static_cast<double>(whole) > up ? whole - 1 : whole;
}

OnTheRate onTheRate(const std::vector<int64_t>& starts, double period, OnTheRateScratch& scratch) {
    OnTheRate result;
    using Frame = OnTheRateScratch::Frame;
    std::vector<Frame>& frames = scratch.frames;
    frames.clear();
    frames.reserve(starts.size());
    int64_t place = 0;
    frames.push_back({0, 0});
    // The place of each frame is the one nearest where the phase of the last few frames puts it:
    // jitter up to half a period and a slow wander keep their places, and a frame moved or
    // inserted leaves the next at its own.
    constexpr size_t kPhaseFrames = 8;
    // 1 ÷ how many: a division is the slowest step of each frame's place.
    constexpr std::array<double, kPhaseFrames + 1> kPerRecent{
        0, 1, 1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 5, 1.0 / 6, 1.0 / 7, 1.0 / 8};
    double recentOffsets = 0;
    const double perPeriod = 1 / period;
    for (size_t k = 1; k < starts.size(); ++k) {
        if (starts[k] == starts[k - 1]) {
            // A frame stored at the start of the one before tells nothing of the grid.
            continue;
        }
        const size_t recent = std::min(frames.size(), kPhaseFrames);
        const double phase = recentOffsets * kPerRecent[recent];
        const double at = (static_cast<double>(starts[k] - starts[0]) - phase) * perPeriod;
        const int64_t count = std::max<int64_t>(0, roundedHalfUp(at) - place);
        result.placeless += count == 0 ? 1 : 0;
        ++result.frames;
        place += count;
        frames.push_back({place, static_cast<double>(starts[k] - starts[0]) -
                                     static_cast<double>(place) * period});
        recentOffsets += frames.back().offset;
        if (frames.size() > kPhaseFrames) {
            recentOffsets -= frames[frames.size() - 1 - kPhaseFrames].offset;
        }
    }
    // Frames faster than the rate: it explains none of them, and nothing more need be counted.
    if (result.framesComeFaster()) {
        return result;
    }
    // Where the frames go on at another phase: the mean of the next kJumpFrames lies more than
    // a quarter of a period (half a tick, on a clock too coarse to store a quarter) from that of
    // the last ones, most so there. Jitter within a quarter period, a moved frame and a slow
    // wander move neither.
    constexpr size_t kJumpFrames = 16;
    const double jump = std::max<double>(period / 4, 0.5L + 1e-9L);
    const auto meanOf = [&](size_t from, size_t to) {
        double sum = 0;
        for (size_t i = from; i < to; ++i) {
            sum += frames[i].offset;
        }
        return sum / static_cast<double>(to - from);
    };
    std::vector<size_t> begins{0};
    double strongest = 0;
    size_t strongestAt = 0;
    if (frames.size() >= 2 * kJumpFrames) {
        // The sums of the last and the next kJumpFrames offsets, slid along the frames.
        double last = meanOf(0, kJumpFrames) * kJumpFrames;
        double next = meanOf(kJumpFrames, 2 * kJumpFrames) * kJumpFrames;
        for (size_t i = kJumpFrames;; ++i) {
            const double moved = std::fabs(next - last) / kJumpFrames;
            if (moved > jump && moved > strongest) {
                strongest = moved;
                strongestAt = i;
            } else if (moved <= jump && strongest > 0) {
                begins.push_back(strongestAt);
                strongest = 0;
            }
            if (i + kJumpFrames >= frames.size()) {
                break;
            }
            last += frames[i].offset - frames[i - kJumpFrames].offset;
            next += frames[i + kJumpFrames].offset - frames[i].offset;
        }
    }
    if (strongest > 0) {
        begins.push_back(strongestAt);
    }
    // Where the frames go on at a phase a few ticks away in one step, as a join of reels does,
    // when from one frame to the next they otherwise move far less: a new stretch too, or its
    // line would bend the whole movie's.
    if (frames.size() > 2) {
        std::vector<double>& moves = scratch.moves;
        // Their quantiles from at most some 65 000 of them, evenly spread: as telling, and the
        // memory a long movie's frames need stays small.
        moves.clear();
        const size_t every = std::max<size_t>(1, (frames.size() - 1) >> 16);
        for (size_t i = 1; i < frames.size(); i += every) {
            moves.push_back(std::fabs(frames[i].offset - frames[i - 1].offset));
        }
        std::nth_element(moves.begin(), moves.begin() + moves.size() / 2, moves.end());
        const double shift = std::max<double>(4 * moves[moves.size() / 2], 1.5L);
        // Steady on either side: frames drifting off the grid a step at a time are no join.
        constexpr size_t kSteady = kJumpFrames / 2;
        const auto steady = [&](size_t from, size_t to) {
            double lowest = frames[from].offset;
            double highest = lowest;
            for (size_t i = from; i < to; ++i) {
                lowest = std::min(lowest, frames[i].offset);
                highest = std::max(highest, frames[i].offset);
            }
            return highest - lowest <= shift;
        };
        // A shift that brings the frames back to where their stretch began is a clock catching
        // up with the frames it let slip, which keeps their line: no new stretch.
        double began = meanOf(0, std::min(frames.size(), kSteady));
        for (size_t i = kSteady; i + kSteady <= frames.size(); ++i) {
            if (std::fabs(frames[i].offset - frames[i - 1].offset) > shift &&
                std::fabs(meanOf(i, i + kSteady) - meanOf(i - kSteady, i)) > shift &&
                steady(i - kSteady, i) && steady(i, i + kSteady)) {
                const double after = meanOf(i, i + kSteady);
                if (std::fabs(after - began) <= shift) {
                    continue;
                }
                begins.push_back(i);
                began = after;
            }
        }
        // Where the frames drift off the grid step after step, farther over a few steps than
        // most steps of the movie move them (frames of another rate joined to those of this
        // one): a stretch of their own from the first frame that drifts to the last,
        // so that neither the frames before nor those after take their line. A frame moved or
        // a join moves the frames for fewer steps than that.
        std::nth_element(moves.begin(), moves.begin() + moves.size() / 4,
                         moves.begin() + moves.size() / 2);
        constexpr size_t kDriftSteps = 4;
        const double drifts = std::max<double>(4 * kDriftSteps * moves[moves.size() / 4], 1.5L);
        size_t driftFrom = 0;
        size_t drifting = 0;
        for (size_t i = kDriftSteps; i <= frames.size(); ++i) {
            if (i < frames.size() &&
                std::fabs(frames[i].offset - frames[i - kDriftSteps].offset) > drifts) {
                driftFrom = drifting == 0 ? i - kDriftSteps : driftFrom;
                ++drifting;
                continue;
            }
            if (drifting >= 2 * kDriftSteps) {
                begins.push_back(driftFrom + kDriftSteps);
                if (i < frames.size()) {
                    begins.push_back(i - kDriftSteps);
                }
            }
            drifting = 0;
        }
        std::sort(begins.begin(), begins.end());
        begins.erase(std::unique(begins.begin(), begins.end()), begins.end());
    }
    // The ticks from one frame to another: their offsets and the periods between their places.
    const auto ticksBetween = [&](const Frame& from, const Frame& to) {
        return to.offset - from.offset + static_cast<double>(to.place - from.place) * period;
    };
    for (size_t b = 1; b < begins.size(); ++b) {
        result.between += ticksBetween(frames[begins[b] - 1], frames[begins[b]]);
    }
    begins.push_back(frames.size());

    // Each stretch's own line (least squares over its frames, each at its place): it keeps the
    // period where its slope lies within 0.2 % of it and what the frames' spread about the line
    // and the rounding of the ends' starts leave unsure.
    double pooledXX = 0;
    double pooledXR = 0;
    double pooledRR = 0;
    double pooledFrames = 0;
    double pooledStretches = 0;
    double pooledPlacesSquared = 0;
    for (size_t b = 0; b + 1 < begins.size(); ++b) {
        const std::span<const Frame> stretch(frames.data() + begins[b], begins[b + 1] - begins[b]);
        if (stretch.size() < 2) {
            continue;
        }
        // A frame alone off its neighbours, which agree with each other (moved or inserted),
        // tells nothing of the line and is left out of it.
        const auto apart = [&](size_t i, size_t j) {
            return std::fabs(stretch[i].offset - stretch[j].offset) > jump;
        };
        std::vector<char>& lone = scratch.alone;
        lone.resize(stretch.size());
        for (size_t i = 0; i < stretch.size(); ++i) {
            if (i > 0 && i + 1 < stretch.size()) {
                lone[i] = apart(i, i - 1) && apart(i, i + 1) && !apart(i - 1, i + 1);
            } else if (i == 0) {
                lone[i] = stretch.size() > 2 && apart(0, 1) && !apart(1, 2);
            } else {
                lone[i] = i > 1 && apart(i, i - 1) && !apart(i - 1, i - 2);
            }
        }
        const auto alone = [&](size_t i) { return lone[i] != 0; };
        // The stretch's line (least squares) over its frames but those `left` out.
        struct Fit {
            double count = 0;
            double x = 0;
            double r = 0;
            double sxx = 0;
            double sxr = 0;
            double srr = 0;
            double slope = 0;
            double intercept = 0;
            // How wide a band about the line, and one level with the grid, hold the frames.
            double band = 0;
            double gridBand = 0;
        };
        const auto fit = [&](const auto& left) {
            Fit line;
            double xx = 0, xr = 0, rr = 0;
            for (size_t i = 0; i < stretch.size(); ++i) {
                if (left(i)) {
                    continue;
                }
                const double at = static_cast<double>(stretch[i].place - stretch.front().place);
                const double off = stretch[i].offset - stretch.front().offset;
                line.count += 1;
                line.x += at;
                line.r += off;
                xx += at * at;
                xr += at * off;
                rr += off * off;
            }
            if (line.count < 2) {
                return line;
            }
            line.sxx = xx - line.x * line.x / line.count;
            line.sxr = xr - line.x * line.r / line.count;
            line.srr = rr - line.r * line.r / line.count;
            if (line.sxx <= 0) {
                return line;
            }
            line.slope = line.sxr / line.sxx;
            line.intercept = line.r / line.count - line.slope * line.x / line.count;
            double least = std::numeric_limits<double>::infinity();
            double most = -least;
            double lowest = least;
            double highest = most;
            for (size_t i = 0; i < stretch.size(); ++i) {
                if (left(i)) {
                    continue;
                }
                const double residual =
                    stretch[i].offset - stretch.front().offset -
                    line.slope * static_cast<double>(stretch[i].place - stretch.front().place);
                least = std::min(least, residual);
                most = std::max(most, residual);
                lowest = std::min(lowest, stretch[i].offset);
                highest = std::max(highest, stretch[i].offset);
            }
            line.band = most - least;
            line.gridBand = highest - lowest;
            return line;
        };
        const double places = static_cast<double>(stretch.back().place - stretch.front().place);
        // Whether the line keeps the period, as far as the band and the ends' rounding tell.
        const auto keeps = [&](const Fit& line) {
            return line.sxx > 0 && std::fabs(line.slope) <= period / 500 + (line.band + 1) / places;
        };
        Fit line = fit(alone);
        if (line.sxx <= 0) {
            continue;
        }
        result.gridBand = std::max<long double>(result.gridBand, line.gridBand);
        if (!keeps(line)) {
            continue;
        }
        const auto residualOf = [&](size_t i) {
            return stretch[i].offset - stretch.front().offset - line.intercept -
                   line.slope * static_cast<double>(stretch[i].place - stretch.front().place);
        };
        // Frames spread over the whole period about the line, more than one in eight beyond three
        // eighths of it, lie on no grid of this rate (another rate's frames a few periods apart,
        // each at the place nearest it); jitter or a wander within a quarter leaves none there.
        const double far = std::max<double>(3 * period / 8, 0.5625);
        // A frame moved or inserted counts as well: many of them are no such thing.
        std::vector<uint32_t>& beyondBefore = scratch.beyond;
        beyondBefore.assign(stretch.size() + 1, 0);
        for (size_t i = 0; i < stretch.size(); ++i) {
            beyondBefore[i + 1] = beyondBefore[i] + (std::fabs(residualOf(i)) > far ? 1 : 0);
        }
        if (8 * beyondBefore.back() > stretch.size()) {
            continue;
        }
        // So too the frames about a frame, where part of a stretch is such (a join of another
        // rate whose frames lie about this one's grid): neither their time nor their line is
        // this rate's.
        constexpr size_t kAbout = kJumpFrames / 2;
        const auto spreadAbout = [&](size_t i) {
            const size_t from = i > kAbout ? i - kAbout : 0;
            const size_t to = std::min(stretch.size(), i + kAbout);
            return 8 * (beyondBefore[to] - beyondBefore[from]) > to - from;
        };
        if (beyondBefore.back() > 0) {
            bool anySpread = false;
            for (size_t i = 0; i < stretch.size() && !anySpread; ++i) {
                anySpread = spreadAbout(i);
            }
            if (anySpread) {
                line = fit([&](size_t i) { return alone(i) || spreadAbout(i); });
                if (!keeps(line)) {
                    continue;
                }
            }
        }
        const double count = line.count;
        const double sxx = line.sxx;
        const double sxr = line.sxr;
        const double srr = line.srr;
        // Every stretch that keeps the period tells the line of the whole movie, each at its
        // own phase.
        pooledXX += sxx;
        pooledXR += sxr;
        pooledRR += srr;
        pooledFrames += count;
        pooledStretches += 1;
        pooledPlacesSquared += places * places;
        // The steps of the stretch that last whole periods, each of their frames within a
        // quarter of one and the rounding of its start of the stretch's line, and few frames
        // about them beyond three eighths.
        for (size_t i = 1; i < stretch.size(); ++i) {
            const int64_t periods = stretch[i].place - stretch[i - 1].place;
            if (periods < 1 || std::fabs(residualOf(i)) > jump ||
                std::fabs(residualOf(i - 1)) > jump || spreadAbout(i) || spreadAbout(i - 1)) {
                continue;
            }
            result.time += ticksBetween(stretch[i - 1], stretch[i]);
            result.singles += periods == 1 ? 1 : 0;
            ++result.steps;
            for (size_t f = 0; f < OnTheRate::kFactors.size(); ++f) {
                result.multiples[f] += periods % OnTheRate::kFactors[f] == 0 ? 1 : 0;
            }
        }
    }
    if (pooledXX > 0) {
        result.hasLine = true;
        result.off = pooledXR / pooledXX;
        // The frames' spread about the line, at least the clock's rounding of a start.
        const double freedom = std::max<double>(1, pooledFrames - pooledStretches - 1);
        const double spread =
            std::max<double>((pooledRR - pooledXR * pooledXR / pooledXX) / freedom, 1.0L / 12);
        // Three standard deviations, or the clock's rounding of the stretches' ends where more,
        // which need not be random (frames on one side of a rounding line, then on the other).
        result.offDeviation = std::sqrt(spread / pooledXX);
        result.offUncertainty =
            std::max<long double>(3 * result.offDeviation, 1 / std::sqrt(pooledPlacesSquared));
    }
    return result;
}

// The time the frames spend in steps of one period, in runs of steps that each last whole periods
// (within a quarter of one), each run keeping the period within the rounding of its ends' starts
// and the tolerance: a recording at the rate whose other steps last no whole period (a screen
// recorder waiting now and then), which no stretch's line at one phase describes. Their line, each
// run at its own phase, as the stretches' in onTheRate.
struct WholePeriodRuns {
    long double time = 0;
    int64_t steps = 0;
    int64_t singles = 0;
    std::array<int64_t, 4> multiples{};
    long double off = 0;
    long double offUncertainty = 0;
};

WholePeriodRuns wholePeriodRuns(const std::vector<int64_t>& starts, double period,
                                std::vector<int64_t>& places) {
    WholePeriodRuns runs;
    double pooledXX = 0;
    double pooledXR = 0;
    double pooledRR = 0;
    double pooledFrames = 0;
    double pooledRuns = 0;
    double pooledPlacesSquared = 0;
    places.assign(starts.size(), 0);
    size_t begin = 0;
    const auto close = [&](size_t end) {
        if (end <= begin) {
            return;
        }
        const double ticks = static_cast<double>(starts[end] - starts[begin]);
        const double periods = static_cast<double>(places[end]) * period;
        if (std::fabs(ticks - periods) >= 1 + periods / 500) {
            return;
        }
        runs.steps += static_cast<int64_t>(end - begin);
        double count = 0, x = 0, r = 0, xx = 0, xr = 0, rr = 0;
        for (size_t k = begin; k <= end; ++k) {
            const double at = static_cast<double>(places[k]);
            const double off = static_cast<double>(starts[k] - starts[begin]) - at * period;
            count += 1;
            x += at;
            r += off;
            xx += at * at;
            xr += at * off;
            rr += off * off;
            if (k > begin) {
                const int64_t periods = places[k] - places[k - 1];
                if (periods == 1) {
                    ++runs.singles;
                    runs.time += static_cast<double>(starts[k] - starts[k - 1]);
                }
                for (size_t f = 0; f < OnTheRate::kFactors.size(); ++f) {
                    runs.multiples[f] += periods % OnTheRate::kFactors[f] == 0 ? 1 : 0;
                }
            }
        }
        pooledXX += xx - x * x / count;
        pooledXR += xr - x * r / count;
        pooledRR += rr - r * r / count;
        pooledFrames += count;
        pooledRuns += 1;
        pooledPlacesSquared += static_cast<double>(places[end]) * static_cast<double>(places[end]);
    };
    const double perPeriod = 1 / period;
    for (size_t k = 1; k < starts.size(); ++k) {
        const double periods = static_cast<double>(starts[k] - starts[k - 1]) * perPeriod;
        const auto count = static_cast<double>(roundedHalfUp(periods));
        if (count < 1 || std::fabs(periods - count) >= 0.25) {
            close(k - 1);
            begin = k;
            continue;
        }
        places[k] = places[k - 1] + static_cast<int64_t>(count);
        if (k == begin + 1) {
            places[begin] = 0;
            places[k] = static_cast<int64_t>(count);
        }
    }
    close(starts.size() - 1);
    if (pooledXX > 0) {
        runs.off = pooledXR / pooledXX;
        const double freedom = std::max<double>(1, pooledFrames - pooledRuns - 1);
        const double spread =
            std::max<double>((pooledRR - pooledXR * pooledXR / pooledXX) / freedom, 1.0 / 12);
        runs.offUncertainty = std::max<long double>(3 * std::sqrt(spread / pooledXX),
                                                    1 / std::sqrt(pooledPlacesSquared));
    }
    return runs;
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
    // The starts in increasing order, as a movie's frames nearly always come: copied only where
    // they do not.
    std::vector<int64_t> sorted;
    const bool ordered = std::is_sorted(starts.begin(), starts.end());
    if (!ordered) {
        sorted = starts;
        std::sort(sorted.begin(), sorted.end());
    }
    const std::vector<int64_t>& inOrder = ordered ? starts : sorted;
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
    const long double span = static_cast<long double>(inOrder.back() - inOrder.front());

    struct Candidate {
        FrameRate rate;
        long double period = 0;
        OnTheRate on;
    };
    std::vector<Candidate> candidates;
    OnTheRateScratch scratch;
    for (const FrameRate& rate : FrameRate::knownRates()) {
        if (!judgeable(inOrder, tickNumerator, tickDenominator, rate)) {
            continue;
        }
        Candidate candidate{rate, ticksASecond * rate.denominator / rate.numerator, {}};
        // A clock whose tick is longer than the period cannot store the rate's frames apart.
        if (candidate.period < 1) {
            continue;
        }
        // One step tells no jitter: it lasts whole periods as the clock rounds two starts or
        // within the tolerance, and within a quarter of one as every step counted does, or the
        // rate does not explain it.
        if (inOrder.size() == 2) {
            const long double step = static_cast<long double>(inOrder[1] - inOrder[0]);
            const long double periods =
                std::max<long double>(1, std::round(step / candidate.period));
            const long double off = std::fabs(step - periods * candidate.period);
            if ((off >= 1 && off > periods * candidate.period / 500) ||
                4 * off >= candidate.period) {
                continue;
            }
        }
        candidate.on = onTheRate(inOrder, candidate.period, scratch);
        // The rate explains the frames where most of their time is spent in stretches that keep
        // its period, the frames' own rate is not a fraction of it, and their line over the
        // whole movie keeps its period within a tenth of a percent, as far as they tell it.
        const OnTheRate& on = candidate.on;
        if (2 * on.time > span - on.between && !on.ownRateIsAFraction() && !on.framesComeFaster() &&
            on.hasLine && std::fabs(on.off) <= candidate.period / 500 + on.offUncertainty) {
            candidates.push_back(std::move(candidate));
            continue;
        }
        if (on.framesComeFaster()) {
            continue;
        }
        // Or most of their time the frames spend in runs of whole periods.
        if (const WholePeriodRuns runs =
                wholePeriodRuns(inOrder, static_cast<double>(candidate.period), scratch.places);
            2 * runs.time > span &&
            std::fabs(runs.off) <= candidate.period / 500 + runs.offUncertainty) {
            candidate.on.multiples = runs.multiples;
            candidate.on.time = runs.time;
            candidate.on.singles = runs.singles;
            candidate.on.steps = runs.steps;
            candidate.on.hasLine = true;
            candidate.on.off = runs.off;
            candidate.on.offUncertainty = runs.offUncertainty;
            if (!candidate.on.ownRateIsAFraction()) {
                candidates.push_back(std::move(candidate));
            }
        }
    }
    if (candidates.empty()) {
        // The frames' own rate: their line on the grid of their own middle step.
        std::vector<int64_t> positive;
        for (size_t k = 1; k < inOrder.size(); ++k) {
            if (inOrder[k] > inOrder[k - 1]) {
                positive.push_back(inOrder[k] - inOrder[k - 1]);
            }
        }
        std::nth_element(positive.begin(), positive.begin() + positive.size() / 2, positive.end());
        const long double median = static_cast<long double>(positive[positive.size() / 2]);
        const OnTheGrid own = onTheGrid(inOrder, median);
        const std::optional<long double> narrowest = narrowestSlope(inOrder, own);
        const long double period = narrowest ? *narrowest : ownLine(inOrder, own).period;
        whole.measured =
            ratePerSecond(period > 0 ? period : median, tickNumerator, tickDenominator);
        return whole;
    }
    // The rate most of whose time the frames keep; of two that keep all of it, the one more of
    // whose steps last one period (film frames shown for three and two fields of 59.94 keep
    // 23.976).
    const auto pairOf = [](const FrameRate& rate) {
        return (rate.numerator + rate.denominator - 1) / rate.denominator;
    };
    int64_t steps = 0;
    for (size_t k = 1; k < inOrder.size(); ++k) {
        steps += inOrder[k] > inOrder[k - 1] ? 1 : 0;
    }
    const auto order = [&](const Candidate& c) {
        return std::tuple(2 * c.on.singles > steps, c.on.time, c.on.singles);
    };
    const Candidate* best = &candidates.front();
    for (const Candidate& candidate : candidates) {
        if (order(candidate) > order(*best)) {
            best = &candidate;
        }
    }
    std::vector<const Candidate*> pair;
    for (const Candidate& candidate : candidates) {
        if (pairOf(candidate.rate) == pairOf(best->rate)) {
            pair.push_back(&candidate);
        }
    }
    whole.kind = WholeRate::Kind::known;
    const auto decided = [&](const std::vector<const Candidate*>& alike) {
        const auto distance = [](const Candidate* c) { return std::fabs(c->on.off) / c->period; };
        const Candidate* nearest = alike.front();
        for (const Candidate* candidate : alike) {
            if (distance(candidate) < distance(nearest)) {
                nearest = candidate;
            }
        }
        whole.rate = nearest->rate;
        whole.measured =
            ratePerSecond(nearest->period + nearest->on.off, tickNumerator, tickDenominator);
        for (const Candidate* candidate : alike) {
            whole.alike.push_back(candidate->rate);
        }
        return whole;
    };
    if (pair.size() == 1) {
        return decided(pair);
    }
    // A rate of 1001 and its whole neighbour, a tenth of a percent apart: the one the frames' line
    // over the whole movie lies nearer, where it lies surely on its side of the middle; else the
    // one whose grid holds every frame as the clocks rounded it; else the file's statement.
    const Candidate& a = *pair[0];
    const Candidate& b = *pair[1];
    const long double middle = (a.period + b.period) / 2;
    // Each grid may part the frames into stretches of its own; each line says the side of the
    // middle it surely lies on, or none. One side said, and the other not denied: that one.
    const auto side = [&](const Candidate& c) {
        const long double measured = c.period + c.on.off;
        if (std::fabs(measured - middle) <= c.on.offUncertainty) {
            return 0;
        }
        return (measured < middle) == (a.period < b.period) ? -1 : 1;
    };
    const int sides = side(a) + side(b);
    if (sides != 0) {
        return decided({sides < 0 ? &a : &b});
    }
    // The tenth of a percent shows over the frames as the clock rounded them: the grid that holds
    // each frame within its rounding.
    if ((a.on.gridBand <= 1 + 1e-9L) != (b.on.gridBand <= 1 + 1e-9L)) {
        return decided({a.on.gridBand < b.on.gridBand ? &a : &b});
    }
    std::vector<const Candidate*> kept;
    for (const Candidate* candidate : pair) {
        if (couldHaveKept(inOrder, tickNumerator, tickDenominator, candidate->rate)) {
            kept.push_back(candidate);
        }
    }
    if (kept.size() == 1) {
        return decided(kept);
    }
    // Of frames off both grids (jitter, a film's fields), the grid holding them in a band
    // narrower by half a tick.
    if (std::fabs(a.on.gridBand - b.on.gridBand) > 0.5L) {
        return decided({a.on.gridBand < b.on.gridBand ? &a : &b});
    }
    // Else a clock that stores one's period in whole ticks, every step lasting whole periods of
    // it (a tick of a 24 Hz clock, 512 of 12 288 Hz), tells that one.
    for (const Candidate* candidate : pair) {
        const Wide ticks = Wide{tickDenominator} * candidate->rate.denominator;
        const Wide perPeriod = Wide{tickNumerator} * candidate->rate.numerator;
        if (ticks % perPeriod != 0) {
            continue;
        }
        const int64_t period = static_cast<int64_t>(ticks / perPeriod);
        int64_t exact = 0;
        int64_t counted = 0;
        for (size_t k = 1; k < inOrder.size(); ++k) {
            const int64_t step = inOrder[k] - inOrder[k - 1];
            // A frame a part of a period after the one before (a reel cut over its last frame)
            // takes no place of its own.
            if (2 * step < period) {
                continue;
            }
            ++counted;
            exact += step % period == 0 ? 1 : 0;
        }
        if (exact == counted) {
            return decided({candidate});
        }
    }
    return decided(pair);
}
