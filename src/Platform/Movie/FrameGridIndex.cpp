#include "Platform/Movie/FrameGridIndex.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

using Wide = __int128;

Wide gridMagnitude(Wide value) {
    return value < 0 ? -value : value;
}

// Adds frame `frame` to spans kept in increasing order of their ends, joining it to the last where
// it lies in or next to it.
template <typename Span>
void addToGridSpans(std::vector<Span>& spans, int64_t frame) {
    if (!spans.empty() && frame <= spans.back().last + 1) {
        spans.back().first = std::min(spans.back().first, frame);
        spans.back().last = std::max(spans.back().last, frame);
        return;
    }
    spans.push_back({frame, frame});
}

} // namespace

FrameGridIndex FrameGridIndex::ofStream(AVStream* stream,
                                        std::optional<StreamTicks> firstShownStart) {
    const int count = avformat_index_get_entries_count(stream);
    if (count < 2 || (stream->nb_frames > 0 && count < stream->nb_frames)) {
        return {};
    }
    std::vector<IndexedFrame> frames;
    frames.reserve(static_cast<size_t>(count));
    int64_t leftOut = 0;
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
        if (entry == nullptr || entry->timestamp == AV_NOPTS_VALUE) {
            return {};
        }
        if ((entry->flags & AVINDEX_DISCARD_FRAME) != 0) {
            ++leftOut;
            continue;
        }
        frames.push_back({entry->timestamp, frames.empty() ? 0 : leftOut});
        leftOut = 0;
    }
    if (frames.empty()) {
        return {};
    }
    const StreamTicks delay = firstShownStart ? *firstShownStart - frames.front().decodeTime : 0;
    std::optional<Rate> guessed;
    if (stream->r_frame_rate.num > 0 && stream->r_frame_rate.den > 0) {
        guessed = Rate{stream->r_frame_rate.num, stream->r_frame_rate.den};
    }
    return ofFrames(frames, stream->time_base.num, stream->time_base.den, delay,
                    stream->codecpar->video_delay, guessed);
}

FrameGridIndex FrameGridIndex::ofFrames(const std::vector<IndexedFrame>& frames,
                                        int64_t timeBaseNumerator, int64_t timeBaseDenominator,
                                        StreamTicks presentationDelay, int reorderDepth,
                                        std::optional<Rate> guessedRate) {
    FrameGridIndex index;
    index.m_reorderDepth = std::max(1, reorderDepth);
    if (frames.size() < 2 || timeBaseNumerator <= 0 || timeBaseDenominator <= 0) {
        return index;
    }
    std::vector<StreamTicks> starts;
    starts.reserve(frames.size());
    for (const IndexedFrame& frame : frames) {
        starts.push_back(frame.decodeTime);
    }
    StreamTicks shortest = INT64_MAX;
    for (size_t i = 1; i < starts.size(); ++i) {
        const StreamTicks step = starts[i] - starts[i - 1];
        if (step <= 0) {
            return index;
        }
        shortest = std::min(shortest, step);
    }
    // The mean of the steps between neighbours, whatever their rounding (16 and 17 ms at
    // 59.94 fps), leaving out gaps. Not the average over the movie's duration, which a tick of
    // rounding at its end makes a rate of no movie, close enough to pass for a short one.
    double neighbourTicks = 0.0;
    int64_t neighbours = 0;
    for (size_t i = 1; i < starts.size(); ++i) {
        const StreamTicks step = starts[i] - starts[i - 1];
        if (step <= shortest + shortest / 2) {
            neighbourTicks += static_cast<double>(step);
            ++neighbours;
        }
    }
    const double perSecond =
        static_cast<double>(timeBaseDenominator) /
        (neighbourTicks / static_cast<double>(neighbours) * static_cast<double>(timeBaseNumerator));
    std::vector<Rate> candidates;
    const auto consider = [&](int64_t numerator, int64_t denominator) {
        if (numerator <= 0 || denominator <= 0 || numerator > INT32_MAX ||
            denominator > INT32_MAX) {
            return;
        }
        const int64_t common = std::gcd(numerator, denominator);
        const Rate rate{numerator / common, denominator / common};
        if (std::find(candidates.begin(), candidates.end(), rate) == candidates.end()) {
            candidates.push_back(rate);
        }
    };
    if (guessedRate) {
        consider(guessedRate->numerator, guessedRate->denominator);
    }
    if (std::isfinite(perSecond) && perSecond > 0.0 && perSecond < 1e6) {
        consider(std::llround(perSecond), 1);
        consider(std::llround(perSecond * 1.001) * 1000, 1001);
    }

    const Wide tickNumerator = timeBaseNumerator;
    const Wide tickDenominator = timeBaseDenominator;
    const auto onMillisecondClock = [&](StreamTicks ticks) {
        return Wide{ticks} * tickNumerator * 1000 % tickDenominator == 0;
    };
    std::optional<Grid> best;
    bool bestHasPeriodApart = false;
    for (const Rate& rate : candidates) {
        // Lengths in units of 1 ÷ periodDenominator ticks: a period is periodNumerator of them, a
        // tick periodDenominator.
        const Wide periodNumerator = Wide{rate.denominator} * tickDenominator;
        const Wide periodDenominator = Wide{rate.numerator} * tickNumerator;
        // A tick's tolerance means nothing in a period of a few ticks.
        if (periodNumerator < 4 * periodDenominator) {
            continue;
        }
        // A millisecond explains a start only on a clock finer than it, and only where it cannot
        // hold the period: at 25 fps a start a millisecond off its line was never rounded there.
        const bool millisecondsRound = tickDenominator > 1000 * tickNumerator &&
                                       (Wide{1000} * rate.denominator) % rate.numerator != 0;
        Grid grid;
        grid.rate = rate;
        bool somePeriodApart = false;
        bool previousOnGrid = false;
        int64_t previousPlace = -1;
        Wide runShift = 0;
        bool runShiftAllowed = false;
        for (size_t i = 0; i < starts.size(); ++i) {
            const Wide since = Wide{starts[i] - starts[0]} * periodDenominator;
            const Wide placeWide = (2 * since + periodNumerator) / (2 * periodNumerator);
            const int64_t place =
                static_cast<int64_t>(std::min<Wide>(placeWide, Wide{INT64_MAX} / 2));
            const Wide off = since - placeWide * periodNumerator;
            const bool increasing = i == 0 || place > previousPlace;
            const bool withinTick = gridMagnitude(off) <= periodDenominator;
            // Less than a millisecond and a tick off: a millisecond rounds either way, a join's
            // duration up, and the track's clock adds its own tick.
            const bool withinMillisecond =
                millisecondsRound &&
                gridMagnitude(off) * 1000 * tickNumerator <
                    periodDenominator * (tickDenominator + 1000 * tickNumerator) &&
                (onMillisecondClock(starts[i]) ||
                 onMillisecondClock(starts[i] + presentationDelay));
            // The run goes on while each frame keeps the shift of its first, up to the track
            // clock's rounding of each.
            const bool continuesRun =
                i > 0 && increasing && gridMagnitude(off - runShift) <= 2 * periodDenominator;
            if (!continuesRun) {
                runShift = off;
                runShiftAllowed = withinTick || withinMillisecond;
            }
            // Never more than a quarter period off, whatever explains it: the middle of the DAW's
            // frame must lie well inside the movie's.
            const bool onGrid = increasing && 4 * gridMagnitude(off) < periodNumerator &&
                                (withinTick || withinMillisecond || runShiftAllowed);
            if (i > 0) {
                grid.gapless = grid.gapless && place - previousPlace - 1 <= frames[i].leftOutBefore;
                somePeriodApart =
                    somePeriodApart || (onGrid && previousOnGrid && place == previousPlace + 1);
            }
            if (onGrid) {
                ++grid.framesOnGrid;
            } else {
                addToGridSpans(grid.offGrid, place);
            }
            previousOnGrid = onGrid;
            previousPlace = std::max(previousPlace, place);
        }
        // The movie's rate is the one on whose grid the most frames start; of two with as many,
        // the one where some two frames are a period apart (double the rate has as many).
        if (!best || grid.framesOnGrid > best->framesOnGrid ||
            (grid.framesOnGrid == best->framesOnGrid && somePeriodApart && !bestHasPeriodApart)) {
            best = std::move(grid);
            bestHasPeriodApart = somePeriodApart;
        }
    }
    // Neither half nor double the movie's rate, nor a rate a few frames of a variable one happen
    // to fit: some two frames are one period apart.
    if (best && bestHasPeriodApart) {
        index.m_grid = std::move(best);
    }
    return index;
}

std::optional<FrameGridIndex::Rate> FrameGridIndex::rate() const {
    return m_grid ? std::optional<Rate>(m_grid->rate) : std::nullopt;
}

bool FrameGridIndex::startsOnGrid(int64_t frame) const {
    if (!m_grid || frame < 0) {
        return false;
    }
    // The first span off the grid that ends at or after the first frame the codec may reorder
    // with this one.
    const std::vector<Span>& off = m_grid->offGrid;
    const auto it =
        std::lower_bound(off.begin(), off.end(), frame - m_reorderDepth,
                         [](const Span& span, int64_t first) { return span.last < first; });
    return it == off.end() || it->first > frame + m_reorderDepth;
}

std::optional<FrameGridIndex::Rate> FrameGridIndex::rateOfEveryFrame() const {
    return m_grid && m_grid->offGrid.empty() ? std::optional<Rate>(m_grid->rate) : std::nullopt;
}

std::optional<FrameGridIndex::Rate> FrameGridIndex::constantRate() const {
    return m_grid && m_grid->offGrid.empty() && m_grid->gapless ? std::optional<Rate>(m_grid->rate)
                                                                : std::nullopt;
}
