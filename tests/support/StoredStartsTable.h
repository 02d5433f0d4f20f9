#pragma once

#include "support/FrameTimingOracle.h"

#include <cstdint>
#include <string>
#include <vector>

// A generated table of the starts movies store, as they reach a mixing room: the eight known rates
// and others (48, 120, 199/8, 2399/100 and 15 fps) on track clocks from FFmpeg's own, one tick a
// frame, 600 Hz and 1 kHz to 90 kHz, in families of what recorders, remuxes, joins and cuts do to
// them. Each row keeps where each frame was made on its grid, for FrameTimingOracle.
class StoredStartsTable {
public:
    using Fraction = FrameTimingOracle::Fraction;

    struct Row {
        std::string family;
        // The family, the rate, the clock and what varies: "jitter 23.976 at 90000 Hz 1000us".
        std::string name;
        // The rate the frames were made at.
        Fraction rate;
        // Seconds a tick of the track's clock.
        Fraction tick;
        // Increasing.
        std::vector<int64_t> starts;
        // Each frame's place on the grid of `rate`, in the same order.
        std::vector<int64_t> places;
    };

    // The families, in the order rows() gives them.
    static const std::vector<std::string>& families();
    static std::vector<Row> rows();
    // The rows of an hour and more (648 000 frames): a few, each a family's.
    static std::vector<Row> hours();

    // The rows of a family that rows() makes for a rate and a clock (also for a clock rows() does
    // not go through), for the movies made of them.
    static std::vector<Row> rowsOf(const std::string& family, Fraction rate, Fraction tick);

    // A deterministic spread in [0, 1) for frame k of sequence `seed`.
    static long double spread(uint64_t seed, uint64_t k);

    // The clock FFmpeg's MOV muxer gives a rate: its time base, doubled until 10 000 ticks a
    // second are reached where the rate is whole.
    static Fraction ffmpegsOwnClock(Fraction rate);
};
