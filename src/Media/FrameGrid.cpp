#include "Media/FrameGrid.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <tuple>

namespace {

using Wide = __int128;

// Beyond these no clock of a movie reaches: starts of crafted files keep nothing, and the
// arithmetic below stays within 128 bits (a start times a tick in the units below stays under
// 2^124).
constexpr int64_t kLargestStart = int64_t{1} << 62;
constexpr int64_t kLargestRatePart = int64_t{1} << 20;
// The most places a join's millisecond is tried at; a rate with more is taken at any of them.
constexpr int64_t kMostJoinPlaces = 1000;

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

int64_t saturated(Wide value) {
    return static_cast<int64_t>(std::clamp<Wide>(value, 0, std::numeric_limits<int64_t>::max()));
}

// Half-open, [lo, hi): empty where lo is not below hi.
struct Span {
    Wide lo = 0;
    Wide hi = 0;

    bool empty() const { return lo >= hi; }
    Span meet(const Span& other) const { return {std::max(lo, other.lo), std::min(hi, other.hi)}; }
    Span shifted(Wide by) const { return {lo + by, hi + by}; }
};

// Lengths in units of 1 ÷ (2000 × tick denominator × rate numerator) seconds, in which a tick, a
// millisecond and a period are whole, and so are their halves.
struct Units {
    Wide tick = 0;
    Wide millisecond = 0;
    Wide period = 0;
};

// Where the grid's phase (the place of frame 0) may lie, by the clocks a start went through: the
// track's clock alone, or a millisecond clock and then the track's.
struct Phases {
    Span tick;
    Span millisecond;

    bool empty() const { return tick.empty() && millisecond.empty(); }
    Phases meet(const Phases& other) const {
        return {tick.meet(other.tick), millisecond.meet(other.millisecond)};
    }
    // The phase the places are counted from while the run goes on.
    Wide middle() const {
        const Span& span = tick.empty() ? millisecond : tick;
        return floorDivided(span.lo + span.hi, 2);
    }
    // The room left, in units of the clock; the better of the two paths.
    double slack(const Units& units) const {
        double room = 0;
        if (!tick.empty()) {
            room = static_cast<double>(tick.hi - tick.lo) / static_cast<double>(units.tick);
        }
        if (!millisecond.empty()) {
            room = std::max(room, static_cast<double>(millisecond.hi - millisecond.lo) /
                                      static_cast<double>(units.millisecond));
        }
        return room;
    }
};

// The phases at which frame `index` of the grid starts at `start` (ticks).
Phases phasesOf(int64_t start, Wide index, const Units& units) {
    const Wide at = Wide{start} * units.tick;
    const Wide place = index * units.period;
    Phases phases;
    // Stored at the nearest tick: the place lies from half a tick before to half a tick after.
    phases.tick = Span{at - units.tick / 2, at + units.tick / 2}.shifted(-place);
    // Stored at the nearest millisecond, which lies within half a tick of the start.
    const Wide first = ceilDivided(at - units.tick / 2, units.millisecond);
    const Wide last = ceilDivided(at + units.tick / 2, units.millisecond) - 1;
    if (first <= last) {
        phases.millisecond = Span{first * units.millisecond - units.millisecond / 2,
                                  last * units.millisecond + units.millisecond / 2}
                                 .shifted(-place);
    }
    return phases;
}

} // namespace

FrameGrid::Fit FrameGrid::fit(std::vector<int64_t> starts, int64_t tickNumerator,
                              int64_t tickDenominator, const FrameRate& rate) {
    std::sort(starts.begin(), starts.end());
    return fitInOrder(starts, tickNumerator, tickDenominator, rate,
                      std::numeric_limits<int64_t>::max());
}

FrameGrid::Fit FrameGrid::fitInOrder(const std::vector<int64_t>& starts, int64_t tickNumerator,
                                     int64_t tickDenominator, const FrameRate& rate,
                                     int64_t mostExceptions) {
    Fit fit;
    fit.rate = rate;
    fit.frames = static_cast<int64_t>(starts.size());
    const auto beyond = [](int64_t start) {
        return start > kLargestStart || start < -kLargestStart;
    };
    if (starts.empty() || tickNumerator < 1 || tickDenominator < 1 ||
        tickNumerator > std::numeric_limits<int32_t>::max() ||
        tickDenominator > std::numeric_limits<int32_t>::max() || rate.numerator < 1 ||
        rate.denominator < 1 || rate.numerator > kLargestRatePart ||
        rate.denominator > kLargestRatePart || std::any_of(starts.begin(), starts.end(), beyond)) {
        fit.framesOff = fit.frames;
        return fit;
    }
    const Wide numerator = rate.numerator;
    const Wide denominator = rate.denominator;
    const Units units{2000 * numerator * tickNumerator, 2 * Wide{tickDenominator} * numerator,
                      2000 * Wide{tickDenominator} * denominator};
    // A join places a reel at the end of the reels before it, a whole number of milliseconds from
    // where the first of them began, one of the grid's places: so after its own place by a
    // multiple of what a period leaves over whole milliseconds (a third of one at 24 fps, none at
    // 25), up to the millisecond the end was rounded up by. The end is where the reel's last
    // frame starts and how long it lasts as the track's clock stored them: exact where the clock
    // holds the period, else up to half a tick and a tick off.
    const int64_t common = std::gcd(int64_t{1000} * rate.denominator, int64_t{rate.numerator});
    const Wide joinStep = 2 * Wide{tickDenominator} * common;
    const Wide endRounding = units.period % units.tick == 0 ? 0 : 3 * units.tick / 2;
    const Wide earliest = ceilDivided(-endRounding, joinStep);
    const Wide latest = ceilDivided(units.millisecond + endRounding, joinStep) - 1;

    const auto placedByAJoin = [&](const Phases& run, const Phases& here) {
        const auto meets = [&](const Span& late) {
            return !late.meet(run.tick).empty() || !late.meet(run.millisecond).empty();
        };
        if (latest - earliest >= kMostJoinPlaces) {
            return meets(
                {here.tick.lo - units.millisecond - endRounding + 1, here.tick.hi + endRounding});
        }
        for (Wide i = earliest; i <= latest; ++i) {
            if (meets(here.tick.shifted(-i * joinStep))) {
                return true;
            }
        }
        return false;
    };

    Phases run = phasesOf(starts.front(), 0, units);
    fit.runs = 1;
    fit.slack = std::numeric_limits<double>::infinity();
    // Whether frame k + 1 starts on the grid of `grid`, where frame k, at `index`, is on it.
    const auto nextOn = [&](size_t k, const Phases& grid, Wide index) {
        if (k + 1 == starts.size()) {
            return false;
        }
        const Wide next =
            roundDivided(Wide{starts[k + 1]} * units.tick - grid.middle(), units.period);
        return next > index && !grid.meet(phasesOf(starts[k + 1], next, units)).empty();
    };
    // A frame off the grid. Where the frames after it go on from it rather than from the grid
    // (everything after it moved), the grid goes on from it: one frame off is one frame wrong,
    // not every frame after it.
    const auto offTheGrid = [&](size_t k, const Phases& here, Wide index) {
        ++fit.framesOff;
        if (nextOn(k, here, index) && !nextOn(k, run, index)) {
            fit.slack = std::min(fit.slack, run.slack(units));
            run = here;
        }
    };
    Wide lastIndex = 0;
    // Where the reel of the run began: a reel lasts half a second at least. Grids that place a
    // reel anew every few frames explain a movie of another rate, not a join.
    Wide runStart = 0;
    for (size_t k = 1; k < starts.size(); ++k) {
        const Wide index = roundDivided(Wide{starts[k]} * units.tick - run.middle(), units.period);
        const Phases here = phasesOf(starts[k], index, units);
        if (index <= lastIndex) {
            // As early as a frame before it, or at the same place.
            offTheGrid(k, here, lastIndex);
            if (fit.exceptions() > mostExceptions) {
                break;
            }
            continue;
        }
        // The joined reel's frames follow on the track's clock from its first, as the next one
        // shows: a frame late alone, after which the frames go on where they were, is no reel.
        const Phases reel{here.tick, {}};
        if (const Phases kept = run.meet(here); !kept.empty()) {
            run = kept;
        } else if (2 * (index - runStart) * denominator >= numerator && placedByAJoin(run, here) &&
                   nextOn(k, reel, index)) {
            fit.slack = std::min(fit.slack, run.slack(units));
            run = reel;
            runStart = index;
            ++fit.runs;
        } else {
            offTheGrid(k, here, index);
        }
        fit.gaps = saturated(Wide{fit.gaps} + index - lastIndex - 1);
        lastIndex = index;
        if (fit.exceptions() > mostExceptions) {
            break;
        }
    }
    fit.slack = std::min(fit.slack, run.slack(units));
    return fit;
}

std::optional<FrameGrid::Fit> FrameGrid::bestFit(const std::vector<int64_t>& starts,
                                                 int64_t tickNumerator, int64_t tickDenominator) {
    if (starts.size() < 2) {
        return std::nullopt;
    }
    std::vector<int64_t> inOrder = starts;
    std::sort(inOrder.begin(), inOrder.end());
    // A rate is judged only as far as it can still be the one: once its exceptions pass one
    // frame in ten, the rest of the frames would not change that.
    const int64_t mostExceptions = static_cast<int64_t>(inOrder.size()) / 10;
    std::optional<Fit> best;
    for (const FrameRate& rate : FrameRate::knownRates()) {
        Fit candidate = fitInOrder(inOrder, tickNumerator, tickDenominator, rate, mostExceptions);
        if (candidate.exceptions() > mostExceptions) {
            continue;
        }
        const auto rank = [](const Fit& f) {
            return std::tuple(-f.exceptions(), -f.gaps, f.slack);
        };
        if (!best || rank(candidate) > rank(*best)) {
            best = std::move(candidate);
        }
    }
    return best;
}
