#pragma once

#include "support/FrameTimingOracle.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A generated table of the starts movies store, as they reach a mixing room: the eight known rates
// and others (47.952, 48, 100, 120, 199/8, 2399/100 and 15 fps) on track clocks from FFmpeg's own,
// one tick a frame, 600 Hz and 1 kHz to 90 kHz, in families of what recorders, phones, muxers,
// remuxes, joins and cuts do to them. Each row keeps what the table did: the rate its frames were
// made at (and the known rate a device meant where its clock ran off), where each frame was made
// on that rate's grid, which frames it moved off their place, and how far it moved any, for
// FrameTimingOracle to judge what a user meets.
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
        // The rate the frames were made at: `rate`, or one off every known rate (a rate a few
        // percent off, a muxer's rounded durations, a rate written with a few digits).
        Fraction madeAt;
        // The known rate a device meant where its clock ran a little off it (a phone, a recorder):
        // the rate the row was made for.
        std::optional<Fraction> meant;
        // Each frame's stretch, in the same order: the frames of a stretch lie on one grid of
        // `madeAt` (a held frame or a joined reel begins another, at another phase); -1 for a frame
        // the table moved off its place, inserted, or showed again.
        std::vector<int> stretch;
        // How far the table made any frame last other than a period of `madeAt`, in seconds: 0
        // where it made none, infinite where it dropped, inserted, repeated, held or moved a frame
        // by a part of a period.
        long double offBySeconds = 0;
        // How far about its place the table spread each start (a jitter it added), in seconds.
        long double spreadSeconds = 0;
        // A shift of stored starts by whole ticks from some frame on, in seconds, which the
        // clocks' rounding may have made.
        long double shiftSeconds = 0;
        // Whether the starts went through a millisecond clock before the track's, or reels were
        // joined at a millisecond of the movie header's clock.
        bool throughMilliseconds = false;
    };

    // The families, in the order rows() gives them.
    static const std::vector<std::string>& families();
    static std::vector<Row> rows();
    // The rows of an hour and more (648 000 frames): a few, each a family's.
    static std::vector<Row> hours();

    // The rows of a family that rows() makes for a rate and a clock (also for a clock rows() does
    // not go through), for the movies made of them.
    static std::vector<Row> rowsOf(const std::string& family, Fraction rate, Fraction tick);

    // What the table made of a row's frames, as FrameTimingOracle judges it.
    static FrameTimingOracle::Made madeOf(const Row& row);

    // A deterministic spread in [0, 1) for frame k of sequence `seed`.
    static long double spread(uint64_t seed, uint64_t k);

    // The clock FFmpeg's MOV muxer gives a rate: its time base, doubled until 10 000 ticks a
    // second are reached where the rate is whole.
    static Fraction ffmpegsOwnClock(Fraction rate);
};
