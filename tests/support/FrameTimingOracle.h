#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The rules of a movie's rate and verdict, decided from its stored starts in exact integer
// arithmetic, written apart from the program's FrameTiming so that a table of generated starts can
// be judged against it. Slow where it may be: clarity over speed.
//
// A movie could have kept a rate of period P where true start times exist, one a frame, each
// lasting P within the tolerance E (the larger of P ÷ 500 and 2 µs) until the next, that one of
// these stores as the stored starts:
//  - the track's clock: every true start within half a tick of its stored one;
//  - a millisecond clock, then the track's: every true start within half a millisecond of a whole
//    millisecond m, and m × 1 ms, moved by a whole number C of ticks (the same for every frame),
//    within half a tick of the stored start;
// a join may begin the true starts anew at a frame: its true start lies between the end of the
// reel before (its last stored start and ⌊P⌋ or ⌈P⌉ on the clock) and a millisecond after (the
// concat demuxer places a reel at that end rounded up to the millisecond), half a second at least
// after the frame that began the reel before. Where a millisecond is more than two ticks, a join
// shows where the chain breaks, and is taken only there; where it is not, a join hides in the
// clock's rounding and the chain may go on a while before it breaks: a reel may have begun at any
// frame since the reel before (and the chain then begins anew where it breaks). On the track's
// clock alone, a joined reel's true start is a whole millisecond counted from a place j × P of the
// grid, stored at its nearest tick, before the first frame (where the first reel began), that the
// track's clock stores within half a tick at its stored start: the span of those of every such
// origin still possible (where joins show, those that placed every join before).
// Clocks whose ticks and milliseconds line up only after more than 2^16 of either are not
// searched for a millisecond clock, and where the grid's places line up with them only after more
// than 2^20 places, a join needs no whole millisecond.
//
// The rate: frames at their places x (their index on the grid they were made on) and stored starts
// y (ticks from the first) are held by bands of any slope; W(p) is the least width of a band of
// slope p that holds them all, W* the least of all. A known rate R explains the frames where two
// thirds of the steps, and more than three quarters as many as at any known rate or at all, advance
// one place and last from half a period of R to one and a half, and some slope of a rate within
// 0.001 fps of R holds them within W* + max(W*, 1 tick). Where the frames could have kept some of
// the rates that explain them, only those. The program may take any of them (the frames cannot tell
// them apart); it prefers the narrowest band, then the rate closest to the middle of the narrowest
// slopes. None: refused.
class FrameTimingOracle {
public:
    // Seconds per tick, and frames per second, as fractions.
    struct Fraction {
        int64_t numerator = 1;
        int64_t denominator = 1;
        bool operator==(const Fraction&) const = default;
    };

    static const std::vector<Fraction>& knownRates();

    // `starts` in any order.
    static bool couldHaveKept(std::vector<int64_t> starts, Fraction tick, Fraction rate);

    struct Decision {
        enum class Kind { tooFewFrames, known, refused };
        Kind kind = Kind::tooFewFrames;
        // The rates the rules allow, the preferred one first; only for `known`.
        std::vector<Fraction> rates;
        // Whether the frames could have kept the preferred rate.
        bool kept = false;
    };
    // `starts` with each frame's place on the grid it was made on, in the same order, both
    // increasing.
    static Decision decide(const std::vector<int64_t>& starts, const std::vector<int64_t>& places,
                           Fraction tick);

    // The known rate a file with one frame lasting `ticks` states: the one within 0.001 fps of
    // its rate, else the one whose period lies within a tick of the frame's duration.
    static std::optional<Fraction> statedRate(int64_t ticks, Fraction tick);

    static std::string name(Fraction rate);

    // How an inspection of a movie storing `starts` (read to its end; its last frame lasting
    // `lastTicks`) went wrong, where it did, by the rules: refused where no known rate explains
    // the frames, else taken at one of the rates that do (the rate the file states where fewer
    // than two frames tell none), constant where the frames could have kept it and ten frames at
    // least were read, not verified where fewer were, variable elsewhere.
    enum class Verdict { constant, variable, notVerified };
    enum class Wrong {
        none,
        constantCalledVariable,
        variableCalledConstant,
        anotherRate,
        refused,
        takenWhereRefused,
    };
    static Wrong judged(const std::vector<int64_t>& starts, const std::vector<int64_t>& places,
                        Fraction tick, int64_t lastTicks, std::optional<Fraction> takenAt,
                        Verdict verdict);
    static std::string text(Wrong wrong);
};
