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
//    begin anew, half a second at least after the reel before began, at the end of that reel (its
//    last stored start and a period on the track's clock, rounded either way) or up to a
//    millisecond later, at a whole millisecond of the movie header's clock, which began where the
//    first reel did (at a place of the rate's grid before the first frame). On a clock finer than
//    two ticks a millisecond a join shows where the frames cannot go on, and is found there; on a
//    coarser one it may hide in the rounding a while before they cannot, and a reel may have begun
//    at any frame since the reel before.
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
        // The known rates the frames could have kept as well as `rate` and cannot tell from it (a
        // short clip, a coarse clock), it among them; only for `known`.
        std::vector<FrameRate> alike;

        bool isKnown() const { return kind == Kind::known; }
        bool operator==(const WholeRate&) const = default;
    };

    // The known rate of the frames' own line. Where each frame lies on a rate's grid counts the
    // periods of each step (a frame missing leaves two, one shown twice or inserted none); most
    // steps last one period (never half of the frames' rate, nor double, nor a rate that invents
    // frames missing); and the frames' line does not rule the rate out: some line of a rate within
    // 0.001 fps of it holds every frame within a band as wide as the narrowest any of their lines
    // holds them in and as much again (a join, jitter), or a tick more (the clock's rounding). Of
    // several such rates (frames a short clip or a coarse clock cannot tell apart): one the frames
    // could have kept (judge()), then the one they could have kept with the least departure from
    // its period, then the one whose line holds them closest, then the one closest to theirs. A
    // movie whose frames jitter, drift a little or were joined keeps its rate; 23.99, 48 or 120
    // fps, 199/8 fps, a recorder's clock 100 ppm off 24 fps measured over a minute keep none, and
    // the frames' own rate is `measured`.
    static WholeRate rateOnTheWhole(const std::vector<int64_t>& starts, int64_t tickNumerator,
                                    int64_t tickDenominator);
};
