#pragma once

#include "Timecode/FrameRate.h"

#include <cstdint>
#include <optional>
#include <vector>

// Whether the frames of a movie keep a constant rate, judged from where they start as shown.
//
// A frame keeps a rate where it starts at its place on the rate's grid as the clocks its start
// went through store that place, and nothing else moved it. A clock stores a place it holds
// exactly, and one it cannot hold at the nearest of its units (halves up, as FFmpeg's muxers
// round): the track's own clock at its tick; and a millisecond clock, where the starts lie on
// milliseconds (every start of a Matroska recording went through one), at its millisecond, which
// the track's clock then stores in turn. So at 23.976 fps on a 90 kHz clock (3753.75 ticks a
// frame) a start may lie up to half a tick off its line and at 24 fps remuxed from Matroska up to
// half a millisecond, while 25 fps on a 1 kHz clock (40 ms) and 30 fps on a 600 Hz one (20 ticks)
// start exactly on their lines, so that a frame a tick off them is not at its place. The grid's
// phase is where the starts put it: a head cut may begin it anywhere within a tick.
//
// The concat demuxer places a reel it joins on at the end of the reels before it, as a movie
// header's millisecond clock holds that end: where the last frame starts and how long it lasts on
// the track's clock (exact where that clock holds the period, else up to half a tick and a tick
// off), rounded up to the millisecond. The reel's first frame then starts a little after or
// before its place, by a whole number of milliseconds from where the first reel began (one of the
// grid's places), and its frames follow on the track's clock from there: the grid begins anew, a
// run, at a frame that starts so and whose next frame goes on from it, where the reel before has
// lasted half a second at least (grids that place a reel anew every few frames explain a movie of
// another rate, not a join).
//
// Any other start is off the grid. Where the frames after it go on from it (everything after it
// moved), the grid goes on from it; a frame late alone leaves the grid as it was. Frames are
// counted from the first one shown; a frame never recorded leaves a gap of whole periods.
class FrameGrid {
public:
    struct Fit {
        FrameRate rate;
        int64_t frames = 0;
        // Frames whose start nothing of the above explains.
        int64_t framesOff = 0;
        // Frames missing between the first and the last.
        int64_t gaps = 0;
        // Runs of the grid: one, and one more for each reel a join placed.
        int64_t runs = 0;
        // How tightly the starts sit on the grid: the room they leave its phase, in units of the
        // clock that stored them, in the run that leaves the least (1 where every start lies
        // exactly on its line and the clock holds every place).
        double slack = 0;

        int64_t framesOnGrid() const { return frames - framesOff; }
        // What the grid does not explain by one place a clock stores: frames off it and reels
        // placed anew.
        int64_t exceptions() const { return framesOff + runs - 1; }
        // Every frame keeps the rate and none is missing.
        bool keepsTheRate() const { return frames > 0 && framesOff == 0 && gaps == 0; }
    };

    // How the frames starting at `starts` (presentation times in ticks of tickNumerator ÷
    // tickDenominator seconds, in any order) keep `rate`. Starts no clock of 64 bits and a second
    // fraction of 32 bits gives, and a rate of more than 20 bits, keep nothing.
    static Fit fit(std::vector<int64_t> starts, int64_t tickNumerator, int64_t tickDenominator,
                   const FrameRate& rate);

    // Of the known rates, the one whose grid explains the frames' starts with the fewest
    // exceptions, where they are at most one frame in ten; of two with as many, the one with
    // fewer gaps (not double the rate), then more slack (a short clip that either of 30 and 29.97
    // fps might place). None for fewer than two frames.
    static std::optional<Fit> bestFit(const std::vector<int64_t>& starts, int64_t tickNumerator,
                                      int64_t tickDenominator);

private:
    // fit() of starts in increasing order, given up once more than `mostExceptions` were found.
    static Fit fitInOrder(const std::vector<int64_t>& starts, int64_t tickNumerator,
                          int64_t tickDenominator, const FrameRate& rate, int64_t mostExceptions);
};
