#pragma once

#include "Platform/Movie/StreamTicks.h"

#include <cstdint>
#include <optional>
#include <vector>

struct AVStream;

// Which frames of a movie start on the grid of a constant rate, frame by frame, as the
// container's index shows them: a DAW names a frame by its number at the movie's rate, and a frame
// whose start lies on that number's grid line, up to the rounding its start went through, is the
// frame the DAW means, whichever side of the line the rounding put it.
//
// The rounding a start may have gone through is judged where the frame is, never once for the
// whole movie, so that an odd step or a join changes no frame elsewhere:
//  - a tick of the track's own clock, which cannot hold a period of 23.976 fps at 90 kHz;
//  - a millisecond, where the start lies on the millisecond clock and that clock cannot hold the
//    rate's period: Matroska stores every start to the millisecond, and a remux to MP4 keeps
//    them there on a finer clock (16 kHz);
//  - the shift of the frames before it on the same run of steps, where that shift was allowed at
//    the run's first frame: the concat demuxer places a joined reel at the duration of the one
//    before in a movie header's millisecond clock, and the reel's frames follow on the track's
//    own clock from there.
// A frame whose start nothing of this explains (a variable rate, a frame late by a fraction no
// clock rounds to) is not on the grid, nor are the frames the codec may reorder with it.
//
// The index holds decode times. A muxer takes them from the presentation times either in order,
// moved back by the encoder's delay, or as the presentation times of the frames before (the MP4
// muxer of a remux): a start that passed through the millisecond clock shows on it as the one or
// the other.
class FrameGridIndex {
public:
    // numerator ÷ denominator frames a second.
    struct Rate {
        int64_t numerator = 0;
        int64_t denominator = 1;
        bool operator==(const Rate&) const = default;
    };

    // A frame of the index, in decode order.
    struct IndexedFrame {
        // Its decode time, in ticks of the track's clock.
        StreamTicks decodeTime = 0;
        // How many frames the index holds between it and the one before that are never shown (an
        // edit list cut them): not frames the movie lost.
        int64_t leftOutBefore = 0;
    };

    FrameGridIndex() = default;

    // The index of a stream, whose first frame shown starts at `firstShownStart` (stream ticks;
    // none where it is not known, taken as the first decode time). Nothing where the index does
    // not list every frame of the stream or its decode times do not increase.
    static FrameGridIndex ofStream(AVStream* stream, std::optional<StreamTicks> firstShownStart);

    // The frames of an index shown, in decode order, on a clock of timeBaseNumerator ÷
    // timeBaseDenominator seconds a tick; the frame shown first starts `presentationDelay` ticks
    // after the first of them, and the codec reorders frames as far as `reorderDepth` frames. The
    // rates tried are `guessedRate` (the demuxer's guess, when it has one) and those nearest the
    // steps between neighbouring frames; the one on whose grid the most frames start is kept.
    static FrameGridIndex ofFrames(const std::vector<IndexedFrame>& frames,
                                   int64_t timeBaseNumerator, int64_t timeBaseDenominator,
                                   StreamTicks presentationDelay, int reorderDepth,
                                   std::optional<Rate> guessedRate);

    // The rate on whose grid the movie's frames start, some two of them one period apart; none
    // where the index shows no such rate.
    std::optional<Rate> rate() const;
    // Whether frame `frame` at rate(), counted from the frame shown first, starts on its grid
    // line up to the rounding its start went through, as do the frames the codec may reorder
    // with it. A frame the movie never recorded stands on the grid where the frames around it do:
    // the frame before it is shown in its place.
    bool startsOnGrid(int64_t frame) const;
    // rate(), where every frame starts on its grid (frames never recorded leave gaps of whole
    // periods); for tests.
    std::optional<Rate> rateOfEveryFrame() const;
    // rate(), where every frame starts one period after the one before, up to the rounding its
    // start went through: a constant rate from the first frame to the last. None where the movie
    // has no such rate.
    std::optional<Rate> constantRate() const;

private:
    // Frames counted from the first shown, first to last.
    struct Span {
        int64_t first = 0;
        int64_t last = 0;
    };
    struct Grid {
        Rate rate;
        // The frames whose start lies off the grid.
        std::vector<Span> offGrid;
        int64_t framesOnGrid = 0;
        // No frame is missing between the first and the last.
        bool gapless = true;
    };

    std::optional<Grid> m_grid;
    int m_reorderDepth = 1;
};
