#pragma once

#include "Timecode/FrameRate.h"

#include <cstdint>
#include <vector>

// Whether the frames of a movie could have kept a known rate, decided by the frames themselves:
// whether true start times exist, one a frame, each lasting the rate's period within 0.2 % (at
// least 2 µs) until the next, that the clocks the movie went through round to the starts it
// stores. The clocks:
//  - the track's clock, which stores each start at its nearest tick;
//  - a millisecond clock and then the track's (a recording remuxed from Matroska): each start at
//    its nearest millisecond, and that at the track's nearest tick, the millisecond clock a whole
//    number of ticks from the track's (an edit or a head cut moves the track's times by ticks);
//  - the millisecond at which the concat demuxer placed a reel it joined: the reel's true starts
//    begin anew. Such a join is a step longer than any that the period and the clock could make,
//    by up to a millisecond and a tick and a half (the reel before ends a period after its last
//    frame, on the track's clock; the join rounds that up to the millisecond, and the track's clock
//    rounds the millisecond), whose reel starts at the tick of a whole millisecond counted from a
//    place of the rate's grid before the first frame (where the first reel began), at least half
//    a second after the reel before began.
// A frame late by a few ticks may thus still have kept the period (its true start lay by the
// rounding line); one that no true starts explain was moved, missing or shown twice.
class FrameTiming {
public:
    struct Judgement {
        FrameRate rate;
        // Frames whose duration was judged: all but the last one shown.
        int64_t durations = 0;
        // True start times exist as above.
        bool kept = false;

        bool keepsTheRate() const { return durations > 0 && kept; }
    };

    // Whether the frames starting at `starts` (presentation times in ticks of tickNumerator ÷
    // tickDenominator seconds, in any order) could have kept `rate`. Starts beyond 2^61 ticks, a
    // span of starts no clock of a movie reaches, a second fraction beyond 32 bits and a rate part
    // beyond 2^20 keep nothing. Linear in the number of frames.
    static Judgement judge(std::vector<int64_t> starts, int64_t tickNumerator,
                           int64_t tickDenominator, const FrameRate& rate);

    // The known rate the frames keep on the whole, or why there is none.
    struct WholeRate {
        enum class Kind {
            // Fewer than two frames at different times: the frames tell no rate.
            tooFewFrames,
            // One of the known rates.
            known,
            // Frames whose own rate no known rate explains.
            unknown,
        };
        Kind kind = Kind::tooFewFrames;
        // The known rate; only for `known`.
        FrameRate rate;
        // The frames' own rate in frames per second, from their own line; 0 for `tooFewFrames`.
        double measured = 0;

        bool isKnown() const { return kind == Kind::known; }
        bool operator==(const WholeRate&) const = default;
    };

    // The known rate of the frames' own line: where each frame lies on a rate's grid counts the
    // periods of each step (a frame missing leaves two, one shown twice or inserted none), most
    // steps last one period (never half of the frames' rate, nor double), and the line through
    // the frames at their places does not rule the rate out: some line of a rate within 0.001 fps
    // of it holds every frame within half a tick of as close as the frames' own least-squares line
    // does. Of several such rates: one the frames could have kept (judge()), then the one more
    // steps last a period of, then the one closest to the frames' own line. A movie whose frames
    // jitter or drift a little keeps its rate; 23.99 fps, 48 fps or frames every 45 ms keep none.
    static WholeRate rateOnTheWhole(const std::vector<int64_t>& starts, int64_t tickNumerator,
                                    int64_t tickDenominator);
};
