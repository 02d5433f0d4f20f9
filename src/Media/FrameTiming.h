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

    // The known rate the frames keep, decided by the frames. Each step counts the periods of a
    // rate it lasts within a quarter of one (one: the next frame; two: a frame missing), or two
    // steps that do not count whole periods do together (a frame inserted or moved), or a step
    // alone does not (a frame held: the frames after it lie on the grid at another phase). The
    // rate explains the frames where most steps last one period and the frames' own line, each
    // stretch at its phase, keeps its period within 0.2 % and what the frames' spread about it
    // leaves unsure; or, where the frames keep no line that long (a screen recording's uneven
    // steps), most steps last a period within 0.2 % and the clock's tick. Rates the frames move
    // between by half a period (half or twice theirs, 50 fps for 48) explain nothing; frames no
    // known rate explains are refused, and `measured` is their own rate.
    // Of rates that explain them (a tenth of a percent apart, each within the other's tolerance:
    // 24 and 23.976), the frames tell apart where they can: the rate whose grid holds every frame
    // at its place within the clock's rounding (each stretch at its phase, or each of two or
    // three long phases), or where several do, the one whose period a clock stores exactly
    // (every step of it), else all of them `alike` (the file's stated rate chooses); then the
    // rate the frames' own line keeps within 200 parts in a million (a recorder's clock a little
    // off, a slow drift, a muxer's rounded durations, a rate written with a few digits); then the
    // grid that holds them within a millisecond clock's rounding too, or two ticks; then one
    // the frames could have kept (judge()) where another they could not; then a rate whose period
    // the clock stores exactly and whose steps last it but for a tick more now and then (or
    // less: a phone whose clock runs a little off its rate); then the grid that holds them in a
    // band narrower by more than a tick, else the line of all the frames nearest the period.
    // Linear in the number of frames whatever the clock; starts beyond 2^61 ticks keep none.
    static WholeRate rateOnTheWhole(const std::vector<int64_t>& starts, int64_t tickNumerator,
                                    int64_t tickDenominator);
};
