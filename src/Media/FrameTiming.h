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
//    at any frame since the reel before. A join lands less than one and a half periods after the
//    frame before: it hides no frame missing.
// A period of whole milliseconds (25 and 50 fps) needs no millisecond clock: one would only hide a
// frame moved by a millisecond. A step stored half a period or less, or one and a half or more, is
// a frame inserted or missing whatever the rounding (on a clock of about a tick a frame, two
// starts' rounding is a whole frame).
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

    // The known rate the frames keep, decided by the frames. On a rate's grid each step counts
    // the nearest whole number of periods (one: the next frame; several: frames missing or a
    // still screen), and the frames fall into stretches at one phase, a new one where the frames
    // go on a quarter of a period or more off (a frame held or inserted, a reel joined). A
    // stretch keeps the rate where its own line lies within 0.2 % of the period as far as its
    // frames' spread and the clock's tick tell. The rate explains the frames where
    //  - most of their time lies in steps of whole periods, each within a quarter of one, of
    //    stretches that keep it;
    //  - their own rate is not a fraction of it: not nearly all steps (seven in eight) last a
    //    multiple of two, three, five or seven periods (15 fps on the grid of 30);
    //  - the line of all the stretches, each at its phase, keeps the period within a tenth of a
    //    percent, as far as the frames' spread about it tells.
    // Of rates that explain them, the one whose steps are mostly single periods, then the one
    // most of their time keeps. Of a rate of 1001 and its whole neighbour, the one the line of
    // the whole movie lies nearer where it surely lies on its side of the middle, else the one
    // the frames could have kept (judge()) where the other they could not, else the one whose
    // period the clock stores in whole ticks and every step lasts whole periods of, else both
    // `alike` (the file's stated rate chooses). No known rate: refused, `measured` being the
    // frames' own rate. Linear in the number of frames; starts beyond 2^61 ticks keep none.
    static WholeRate rateOnTheWhole(const std::vector<int64_t>& starts, int64_t tickNumerator,
                                    int64_t tickDenominator);
};
