#include "Media/FrameTiming.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <tuple>

namespace {

using Wide = __int128;

// Beyond these no clock of a movie reaches: starts of crafted files keep nothing, and the
// arithmetic below stays within 128 bits (two steps between starts, times a tick in the units
// below, stay under 2^126).
constexpr int64_t kLargestStart = int64_t{1} << 61;
// More periods than any movie has (580 years at 60 fps); beyond it the arithmetic below would
// not hold.
constexpr Wide kMostPeriods = Wide{1} << 40;
// Steps further than this from the period are far beyond anything a clock rounds.
constexpr Wide kFarBeyond = Wide{1} << 100;
constexpr int64_t kLargestRatePart = int64_t{1} << 20;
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

// Nearest, halves up.
Wide roundDivided(Wide value, Wide by) {
    return floorDivided(2 * value + by, 2 * by);
}

Wide magnitude(Wide value) {
    return value < 0 ? -value : value;
}

// Lengths in units of 1 ÷ (2000 × tick denominator × rate numerator) seconds, in which a tick, a
// millisecond and a period are whole, and so are their halves.
struct Units {
    Wide tick = 0;
    Wide millisecond = 0;
    Wide period = 0;
    // 1000 × the tolerance: the larger of 0.002 × the period and 2 µs, kept whole.
    Wide tolerance1000 = 0;
};

bool judgeable(const std::vector<int64_t>& starts, int64_t tickNumerator, int64_t tickDenominator,
               const FrameRate& rate) {
    const auto beyond = [](int64_t start) {
        return start > kLargestStart || start < -kLargestStart;
    };
    return tickNumerator >= 1 && tickDenominator >= 1 &&
           tickNumerator <= std::numeric_limits<int32_t>::max() &&
           tickDenominator <= std::numeric_limits<int32_t>::max() && rate.numerator >= 1 &&
           rate.denominator >= 1 && rate.numerator <= kLargestRatePart &&
           rate.denominator <= kLargestRatePart &&
           std::none_of(starts.begin(), starts.end(), beyond);
}

Units unitsOf(int64_t tickNumerator, int64_t tickDenominator, const FrameRate& rate) {
    Units units;
    units.tick = 2000 * Wide{rate.numerator} * tickNumerator;
    units.millisecond = 2 * Wide{tickDenominator} * rate.numerator;
    units.period = 2000 * Wide{tickDenominator} * rate.denominator;
    units.tolerance1000 = std::max(2 * units.period, 2 * units.millisecond);
    return units;
}

// The steps from each start to the next, in units; `starts` in increasing order.
std::vector<Wide> stepsOf(const std::vector<int64_t>& starts, const Units& units) {
    std::vector<Wide> steps;
    steps.reserve(starts.empty() ? 0 : starts.size() - 1);
    for (size_t i = 1; i < starts.size(); ++i) {
        steps.push_back((Wide{starts[i]} - starts[i - 1]) * units.tick);
    }
    return steps;
}

bool aboutOnePeriod(Wide step, const Units& units) {
    return 2 * step > units.period && 2 * step < 3 * units.period;
}

// How many periods each step spans, to the nearest: a frame missing leaves two, one shown twice
// none. A frame moved by about half a period lengthens one step and shortens the next (one under
// three quarters of a period, the other over one and a quarter): the two together span as many
// periods as they come to, each at least one.
std::vector<Wide> periodCounts(const std::vector<Wide>& steps, const Units& units) {
    std::vector<Wide> counts;
    counts.reserve(steps.size());
    for (const Wide step : steps) {
        counts.push_back(roundDivided(step, units.period));
    }
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        const Wide shorter = std::min(steps[i], steps[i + 1]);
        const Wide longer = std::max(steps[i], steps[i + 1]);
        if (4 * shorter >= 3 * units.period || 4 * longer <= 5 * units.period) {
            continue;
        }
        const Wide together = roundDivided(shorter + longer, units.period);
        if (together < 2 ||
            4 * magnitude(shorter + longer - together * units.period) > units.period) {
            continue;
        }
        counts[i] = steps[i] == shorter ? 1 : together - 1;
        counts[i + 1] = steps[i] == shorter ? together - 1 : 1;
    }
    return counts;
}

// Where each frame lies on the rate's grid, in periods from the first.
std::vector<Wide> periodIndices(const std::vector<Wide>& counts) {
    std::vector<Wide> indices{0};
    indices.reserve(counts.size() + 1);
    for (const Wide count : counts) {
        indices.push_back(indices.back() + count);
    }
    return indices;
}

// How a step compares with the period, stored on a clock whose unit is `clock` (the step a whole
// number of them).
enum class Step {
    // Within the tolerance, or the floor or the ceiling of the period on the clock.
    kept,
    // What the clock makes of a duration within the tolerance that is not the period: a tick
    // longer or shorter.
    roundedUp,
    roundedDown,
    // Beyond anything the clock makes of such a duration.
    longer,
    shorter,
};

Step classify(Wide step, Wide clock, const Units& units) {
    if (magnitude(step - units.period) > kFarBeyond) {
        return step > units.period ? Step::longer : Step::shorter;
    }
    const Wide off1000 = 1000 * (step - units.period);
    if (magnitude(off1000) <= units.tolerance1000 ||
        step == floorDivided(units.period, clock) * clock ||
        step == ceilDivided(units.period, clock) * clock) {
        return Step::kept;
    }
    if (step > units.period) {
        const Wide highest =
            ceilDivided(1000 * units.period + units.tolerance1000, 1000 * clock) * clock;
        return step <= highest ? Step::roundedUp : Step::longer;
    }
    const Wide lowest =
        floorDivided(1000 * units.period - units.tolerance1000, 1000 * clock) * clock;
    return step >= lowest ? Step::roundedDown : Step::shorter;
}

// Every step of about a period is a whole millisecond, as a clock finer than it stores one: the
// starts went through a millisecond clock (a recording remuxed from Matroska).
bool stepsAreWholeMilliseconds(const std::vector<Wide>& steps, const Units& units) {
    if (units.tick >= units.millisecond) {
        return false;
    }
    bool any = false;
    for (const Wide step : steps) {
        if (!aboutOnePeriod(step, units)) {
            continue;
        }
        any = true;
        const Wide milliseconds = roundDivided(step, units.millisecond);
        // Both starts of the step rounded to the nearest tick from their milliseconds.
        if (magnitude(step - milliseconds * units.millisecond) >= units.tick) {
            return false;
        }
    }
    return any;
}

// What the rate's exact grid does not explain of the starts: within a run one phase of the grid
// gives every start, each place stored at its nearest tick, or at its nearest millisecond and that
// at its nearest tick. A frame off the run alone, the next one on it again, is one exception; so is
// each new run, where neither goes on (a reel joined, the frames drifting off the rate). The
// millisecond clock began `offset` ticks before the track's (an edit list moves the track's times
// by whole ticks).
int64_t gridExceptions(const std::vector<int64_t>& starts, const std::vector<Wide>& indices,
                       const Units& units, int64_t offset) {
    struct Span {
        Wide lo = 0;
        Wide hi = 0;
        bool empty() const { return lo >= hi; }
        Span meet(const Span& other) const {
            return {std::max(lo, other.lo), std::min(hi, other.hi)};
        }
    };
    struct Phases {
        Span tick;
        Span millisecond;
        bool empty() const { return tick.empty() && millisecond.empty(); }
        Phases meet(const Phases& other) const {
            return {tick.meet(other.tick), millisecond.meet(other.millisecond)};
        }
    };
    const auto phasesOf = [&](size_t k) {
        const Wide at = (Wide{starts[k]} + offset) * units.tick;
        const Wide place = indices[k] * units.period;
        // The milliseconds the tick stores (m × ms within [at − tick/2, at + tick/2)), and the
        // places those store, [first − ½, last + ½) ms.
        const Wide first = ceilDivided(at - units.tick / 2, units.millisecond);
        const Wide last = ceilDivided(at + units.tick / 2, units.millisecond) - 1;
        return Phases{{at - units.tick / 2 - place, at + units.tick / 2 - place},
                      first > last
                          ? Span{}
                          : Span{first * units.millisecond - units.millisecond / 2 - place,
                                 last * units.millisecond + units.millisecond / 2 - place}};
    };
    int64_t exceptions = 0;
    Phases run = phasesOf(0);
    for (size_t k = 1; k < starts.size(); ++k) {
        const Phases here = phasesOf(k);
        if (const Phases kept = run.meet(here); !kept.empty()) {
            run = kept;
            continue;
        }
        ++exceptions;
        if (k + 1 < starts.size() && !run.meet(phasesOf(k + 1)).empty()) {
            continue;
        }
        run = here;
    }
    return exceptions;
}

// The fewest exceptions to the rate's exact grid, whatever whole number of ticks the track's
// clock began after a millisecond clock the starts went through: where the track's clock is
// coarser, such an offset changes which milliseconds its ticks store.
int64_t fewestGridExceptions(const std::vector<int64_t>& starts, const std::vector<Wide>& indices,
                             const Units& units, int64_t tickNumerator, int64_t tickDenominator) {
    // Ticks until the ticks and the milliseconds line up again.
    const int64_t alignment =
        tickDenominator / std::gcd(tickDenominator, int64_t{1000} * tickNumerator);
    int64_t fewest = std::numeric_limits<int64_t>::max();
    for (int64_t offset = 0; offset < (alignment <= 8 ? alignment : 1); ++offset) {
        fewest = std::min(fewest, gridExceptions(starts, indices, units, offset));
    }
    return fewest;
}

// The least slope from any point added so far to a point to the right of them all: the tangent
// from it to their upper hull.
class LeastSlopeFromTheLeft {
public:
    struct Slope {
        Wide rise = 0;
        Wide run = 1;
    };

    // Points come in increasing x.
    void add(Wide x, Wide y) {
        if (!m_hull.empty() && m_hull.back().x == x) {
            if (y <= m_hull.back().y) {
                return;
            }
            m_hull.pop_back();
        }
        while (m_hull.size() >= 2 && turn(m_hull[m_hull.size() - 2], m_hull.back(), {x, y}) >= 0) {
            m_hull.pop_back();
        }
        m_hull.push_back({x, y});
    }

    // None before the first point.
    std::optional<Slope> leastTo(Wide x, Wide y) const {
        if (m_hull.empty()) {
            return std::nullopt;
        }
        // Along the upper hull the slope to a point on its right falls, then rises.
        size_t low = 0;
        size_t high = m_hull.size() - 1;
        while (low < high) {
            const size_t middle = (low + high) / 2;
            if (less(slope(m_hull[middle + 1], x, y), slope(m_hull[middle], x, y))) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        return slope(m_hull[low], x, y);
    }

    static bool less(const Slope& a, const Slope& b) { return a.rise * b.run < b.rise * a.run; }

private:
    struct Point {
        Wide x = 0;
        Wide y = 0;
    };

    static Wide turn(const Point& o, const Point& a, const Point& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    }
    static Slope slope(const Point& from, Wide x, Wide y) { return {y - from.y, x - from.x}; }

    std::vector<Point> m_hull;
};

// The periods (ticks) at which lines through the frames' places, each stored at its nearest tick,
// give every start, one line a run (a reel joined begins another, at most one in fifty frames, and
// one in a clip shorter than that): the middle of their range, none where none does (the frames
// moved by more than a clock rounds). A frame at the place of the one before (the first of a
// joined reel overlapping the last of the one before) begins a run. `starts` in increasing order,
// `indices` their places in periods.
std::optional<double> periodRoundedToTheStarts(const std::vector<int64_t>& starts,
                                               const std::vector<Wide>& indices) {
    using Slope = LeastSlopeFromTheLeft::Slope;
    const auto value = [](const Slope& slope) {
        return static_cast<double>(slope.rise) / static_cast<double>(slope.run);
    };
    double lowest = -std::numeric_limits<double>::infinity();
    double highest = std::numeric_limits<double>::infinity();
    bool measured = false;
    int64_t runs = 1;
    // In half ticks from the first start: a start s holds places from 2s − 1 to 2s + 1. The
    // least slope from a lowest place before to a highest one is the most a period may be; from
    // a highest one before to a lowest one, negated, the least.
    LeastSlopeFromTheLeft lows;
    LeastSlopeFromTheLeft highs;
    std::optional<Slope> most;
    std::optional<Slope> least;
    const auto endRun = [&] {
        if (most && least) {
            lowest = std::max(lowest, -value(*least));
            highest = std::min(highest, value(*most));
            measured = true;
        }
        lows = {};
        highs = {};
        most.reset();
        least.reset();
    };
    for (size_t k = 0; k < starts.size(); ++k) {
        if (k > 0 && indices[k] == indices[k - 1]) {
            endRun();
            ++runs;
        }
        const Wide at = 2 * (Wide{starts[k]} - starts.front());
        std::optional<Slope> newMost = most;
        std::optional<Slope> newLeast = least;
        if (const auto slope = lows.leastTo(indices[k], at + 1);
            slope && (!newMost || LeastSlopeFromTheLeft::less(*slope, *newMost))) {
            newMost = slope;
        }
        if (const auto slope = highs.leastTo(indices[k], -(at - 1));
            slope && (!newLeast || LeastSlopeFromTheLeft::less(*slope, *newLeast))) {
            newLeast = slope;
        }
        if (newMost && newLeast && -value(*newLeast) > value(*newMost)) {
            endRun();
            ++runs;
        } else {
            most = newMost;
            least = newLeast;
        }
        lows.add(indices[k], at - 1);
        highs.add(indices[k], -(at + 1));
    }
    endRun();
    if (!measured || lowest > highest ||
        runs > 1 + std::max<int64_t>(1, static_cast<int64_t>(starts.size()) / 50)) {
        return std::nullopt;
    }
    return (lowest + highest) / 4;
}

} // namespace

FrameTiming::Judgement FrameTiming::judge(std::vector<int64_t> starts, int64_t tickNumerator,
                                          int64_t tickDenominator, const FrameRate& rate) {
    Judgement judgement;
    judgement.rate = rate;
    judgement.durations = starts.empty() ? 0 : static_cast<int64_t>(starts.size()) - 1;
    if (!judgeable(starts, tickNumerator, tickDenominator, rate)) {
        judgement.departures = judgement.durations;
        return judgement;
    }
    std::sort(starts.begin(), starts.end());
    const Units units = unitsOf(tickNumerator, tickDenominator, rate);
    const std::vector<Wide> steps = stepsOf(starts, units);

    // Judged on the millisecond clock the starts went through, where they went through one
    // finer than the track's; otherwise on the track's clock.
    const bool inMilliseconds = stepsAreWholeMilliseconds(steps, units);
    const Wide clock = inMilliseconds ? units.millisecond : units.tick;
    std::vector<Step> kinds;
    kinds.reserve(steps.size());
    for (const Wide step : steps) {
        kinds.push_back(classify(
            inMilliseconds ? roundDivided(step, units.millisecond) * units.millisecond : step,
            clock, units));
    }

    // A join: see the header. Where the track's clock cannot hold the period, the reel's end
    // (its last start and how long that frame lasts) is up to a tick and a half off.
    const Wide endRounding = units.period % units.tick == 0 ? 0 : 3 * units.tick / 2;
    const Wide common = std::gcd(int64_t{1000} * rate.denominator, int64_t{rate.numerator});
    // The offsets a whole millisecond can have from the grid's places: multiples of this.
    const Wide joinStep = 2 * Wide{tickDenominator} * common;
    const Wide halfASecond = 500 * units.millisecond;
    size_t reelStart = 0;
    const auto placedByAJoin = [&](size_t i) {
        if (steps[i] - units.period > kFarBeyond) {
            return false;
        }
        const Wide late1000 = 1000 * (steps[i] - units.period);
        if (late1000 > 1000 * (units.millisecond + endRounding) + units.tolerance1000) {
            return false;
        }
        if (i + 1 >= kinds.size() ||
            (kinds[i + 1] != Step::kept && kinds[i + 1] != Step::roundedUp)) {
            return false;
        }
        if ((Wide{starts[i + 1]} - starts[reelStart]) * units.tick < halfASecond) {
            return false;
        }
        // A whole millisecond from a place of the grid, up to the half tick each start was
        // rounded by.
        const Wide offset = (Wide{starts[i + 1]} - starts.front()) * units.tick;
        const Wide remainder = offset - floorDivided(offset, joinStep) * joinStep;
        return std::min(remainder, joinStep - remainder) <= units.tick;
    };
    // A step a clock's unit off, where a step off the other way by two units or more lies within
    // the frames a drift within the tolerance needs to carry the frames' phase across one unit:
    // the frames between them moved (a frame late alone, frames wandering), no drift of the
    // movie's own period (which turns its way seldom) does that.
    const Wide window = std::max<Wide>(1, ceilDivided(1000 * clock, units.tolerance1000));
    const auto lengthOf = [&](size_t j) {
        return inMilliseconds ? roundDivided(steps[j], clock) * clock : steps[j];
    };
    const auto turnedBack = [&](size_t i) {
        const Wide step = lengthOf(i);
        const size_t reach = static_cast<size_t>(std::min<Wide>(window, steps.size()));
        for (size_t distance = 1; distance <= reach; ++distance) {
            for (const size_t j : {i - distance, i + distance}) {
                if (j >= steps.size()) {
                    continue;
                }
                const Wide other = lengthOf(j);
                const bool otherSide =
                    (step > units.period) != (other > units.period) && other != units.period;
                if (otherSide && magnitude(step - other) >= 2 * clock) {
                    return true;
                }
            }
        }
        return false;
    };
    for (size_t i = 0; i < kinds.size(); ++i) {
        switch (kinds[i]) {
        case Step::kept:
            break;
        case Step::roundedUp:
        case Step::roundedDown:
            judgement.departures += turnedBack(i) ? 1 : 0;
            break;
        case Step::longer:
            if (placedByAJoin(i)) {
                reelStart = i + 1;
            } else {
                ++judgement.departures;
            }
            break;
        case Step::shorter:
            ++judgement.departures;
            break;
        }
    }
    // A clock coarser than a millisecond may store starts that went through one: their steps
    // then differ by a tick where no frame moved. So they do where one phase of the rate's grid
    // gives every start through the two clocks, none missing.
    if (judgement.departures > 0 && units.tick > units.millisecond) {
        const std::vector<Wide> counts = periodCounts(steps, units);
        if (std::all_of(counts.begin(), counts.end(), [](Wide count) { return count == 1; }) &&
            fewestGridExceptions(starts, periodIndices(counts), units, tickNumerator,
                                 tickDenominator) == 0) {
            judgement.departures = 0;
        }
    }
    return judgement;
}

std::optional<FrameRate> FrameTiming::rateOnTheWhole(const std::vector<int64_t>& starts,
                                                     int64_t tickNumerator,
                                                     int64_t tickDenominator) {
    if (starts.size() < 2) {
        return std::nullopt;
    }
    std::vector<int64_t> inOrder = starts;
    std::sort(inOrder.begin(), inOrder.end());
    struct Candidate {
        FrameRate rate;
        // Steps that span one period.
        int64_t single = 0;
        // The frames lie on the rate's exact grid through the clocks they went through, but for
        // one in fifty at most (a frame moved, a reel joined anew).
        bool onTheGrid = false;
        // How far the frames' own period lies from the rate's, relative to it.
        double closeness = 0;
    };
    std::vector<Candidate> candidates;
    for (const FrameRate& rate : FrameRate::knownRates()) {
        if (!judgeable(inOrder, tickNumerator, tickDenominator, rate)) {
            continue;
        }
        const Units units = unitsOf(tickNumerator, tickDenominator, rate);
        const std::vector<Wide> steps = stepsOf(inOrder, units);
        const std::vector<Wide> counts = periodCounts(steps, units);
        const auto single = std::count(counts.begin(), counts.end(), Wide{1});
        // Most frames last one period: not half of one, nor two.
        if (2 * static_cast<size_t>(single) <= steps.size()) {
            continue;
        }
        const std::vector<Wide> indices = periodIndices(counts);
        // More periods than any movie lasts: a start far off the others.
        if (indices.back() > kMostPeriods) {
            continue;
        }
        // The frames' line, their starts (ticks from the first) against their places.
        const auto startOf = [&](size_t k) {
            return static_cast<double>(Wide{inOrder[k]} - inOrder.front());
        };
        const double count = static_cast<double>(inOrder.size());
        double meanIndex = 0;
        double meanStart = 0;
        for (size_t k = 0; k < inOrder.size(); ++k) {
            meanIndex += static_cast<double>(indices[k]) / count;
            meanStart += startOf(k) / count;
        }
        double covariance = 0;
        double variance = 0;
        for (size_t k = 0; k < inOrder.size(); ++k) {
            const double x = static_cast<double>(indices[k]) - meanIndex;
            covariance += x * (startOf(k) - meanStart);
            variance += x * x;
        }
        if (!(variance > 0)) {
            continue;
        }
        // Ticks a period, the frames' own and the rate's: where one line through their places,
        // each rounded to the tick, gives every start, the middle of the periods that do;
        // elsewhere (frames jittered, a reel placed late) their line by least squares. A rate
        // whose period lies 2 % off the latter is none of theirs (the next known rate is 4 % off).
        const double leastSquares = covariance / variance;
        const double period = static_cast<double>(units.period) / static_cast<double>(units.tick);
        if (!(std::fabs(leastSquares - period) <= period / 50)) {
            continue;
        }
        const double own = periodRoundedToTheStarts(inOrder, indices).value_or(leastSquares);
        double spread = 0;
        for (size_t k = 0; k < inOrder.size(); ++k) {
            const double along = meanStart + own * (static_cast<double>(indices[k]) - meanIndex);
            spread = std::max(spread, std::fabs(startOf(k) - along));
        }
        const double fps = static_cast<double>(rate.numerator) / rate.denominator;
        const double ownFps = fps * period / own;
        // Over the frames' span, the rate's line and theirs part by no more than the frames
        // lying off theirs leaves unmeasured: frames within a distance of the rate's line (a
        // reel placed a little late half way along) turn the fitted one by up to three times it
        // over the span, and their starts were rounded by half a tick at each end.
        const double parting = std::fabs(own - period) * static_cast<double>(indices.back());
        if (std::fabs(ownFps - fps) > kOwnRateTolerance && parting > 3 * spread + 1) {
            continue;
        }
        const int64_t exceptions =
            fewestGridExceptions(inOrder, indices, units, tickNumerator, tickDenominator);
        const bool onTheGrid = exceptions <= static_cast<int64_t>(inOrder.size()) / 50;
        candidates.push_back({rate, single, onTheGrid, std::fabs(own - period) / period});
    }
    // A rate at which a quarter fewer frames last one period than at another fits the frames as
    // half of theirs does (a 50 fps movie's jittered steps at 25). Of the others, one whose exact
    // grid the frames lie on (those of a short clip may keep two rates a thousandth apart), then
    // the closest.
    int64_t mostSingle = 0;
    for (const Candidate& candidate : candidates) {
        mostSingle = std::max(mostSingle, candidate.single);
    }
    const Candidate* best = nullptr;
    for (const Candidate& candidate : candidates) {
        if (4 * candidate.single < 3 * mostSingle) {
            continue;
        }
        if (!best || std::tuple(candidate.onTheGrid, -candidate.closeness) >
                         std::tuple(best->onTheGrid, -best->closeness)) {
            best = &candidate;
        }
    }
    return best ? std::optional<FrameRate>(best->rate) : std::nullopt;
}
