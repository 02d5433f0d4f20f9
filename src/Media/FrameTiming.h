#pragma once

#include "Timecode/FrameRate.h"

#include <cstdint>
#include <optional>
#include <vector>

// How the frames of a movie keep a known rate, judged frame by frame by how long each is shown:
// from where it starts to where the next one does.
//
// A frame keeps the rate where its duration matches the period within 0.2 % (at least 2 µs),
// widened by what the clocks its starts were stored on could make of such a duration:
//  - the track's clock stores each start at its nearest tick, so that a period it cannot hold
//    (3753.75 ticks at 23.976 fps on 90 kHz, 33.37 ms at 29.97 on 1 kHz) comes out as its floor
//    or its ceiling; and a movie whose own period lies a hair off the rate's (2997/100 fps, a
//    recorder's clock) or drifts slowly comes out a tick longer or shorter now and then, on one
//    side for long. A step a tick off where another lies off the other way within the frames such
//    a drift needs to cross a tick was moved (a frame late alone, frames wandering): so 25 fps on
//    a 1 kHz clock or 30 on 600 Hz, which hold the period exactly, keep it only where no frame is
//    late by a tick alone;
//  - a millisecond clock, where the starts went through one (a recording remuxed from Matroska):
//    on a clock finer than it, where every step is a whole millisecond; on a coarser one, where a
//    millisecond and then the track's clock place every start at one phase of the rate;
//  - the millisecond clock of a movie header, on which the concat demuxer places a reel it joins
//    at the end of the reels before it, rounded up: a step up to a millisecond (and the tick and a
//    half the track's clock may round the reel's end by) longer, at a whole millisecond from the
//    first frame's place, after which the frames go on, where the reel before lasted half a
//    second.
// A duration beyond these is off: a frame late, a frame missing, a frame shown twice.
class FrameTiming {
public:
    struct Judgement {
        FrameRate rate;
        // Frames whose duration was judged: all but the last one shown.
        int64_t durations = 0;
        // Of those, the frames whose duration departs from the rate.
        int64_t departures = 0;

        bool keepsTheRate() const { return durations > 0 && departures == 0; }
    };

    // How the frames starting at `starts` (presentation times in ticks of tickNumerator ÷
    // tickDenominator seconds, in any order) keep `rate`. Starts beyond 2^61 ticks, a second
    // fraction beyond 32 bits and a rate part beyond 2^20 keep nothing.
    static Judgement judge(std::vector<int64_t> starts, int64_t tickNumerator,
                           int64_t tickDenominator, const FrameRate& rate);

    // The known rate the frames keep on the whole: most of them last one of its periods (not a
    // half, not two), and the rate of their line lies within 0.001 fps of it, or within what the
    // frames' own spread off that line leaves unmeasured. Of several: not one at which a quarter
    // fewer frames last one period than at another (half the rate of a jittered movie); then one
    // whose exact grid the frames lie on but for one in fifty (a short clip may keep 30 and 29.97
    // alike); then the one closest to the frames' own period. None for fewer than two frames or
    // where no known rate fits.
    static std::optional<FrameRate> rateOnTheWhole(const std::vector<int64_t>& starts,
                                                   int64_t tickNumerator, int64_t tickDenominator);
};
