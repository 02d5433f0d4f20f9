#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a user must meet of a movie, decided from what was done to its frames (the rate they were
// made at, where each was made on its grid, which ones were moved off their place and how far any
// was moved), in exact or long-double arithmetic, written apart from the program's FrameTiming so
// that a table of generated starts can be judged against it. Slow where it may be: clarity over
// speed.
//
// The rate: the known rate the device meant, where its clock ran a little off it; else the rate
// the frames were made at, where it is a known one; else the known rate whose period lies within
// 0.2 % of theirs (the nearest; another within 0.2 % is as right), and none (refused) where no
// known rate does. Another known rate is as right only where the frames cannot tell it from that
// one: where its grid lies within the clocks' rounding of every start the table left on its grid
// (half a tick of the track's clock, and half a millisecond more where the starts went through a
// millisecond clock, and half a tick more where the table shifted the stored starts a tick from
// some frame on; each stretch of frames at its own phase), and so does the other's, but for the
// jitter the table added. A device whose clock averages another known rate within 0.02 % makes
// frames of that rate: it is as right. A single frame tells no rate: the rate the file states of
// its duration.
//
// The verdict (where what was made of the frames is not known, NaN, as "could have kept" says):
// constant where no frame lasts other than a period of that rate by more than the tolerance (the
// larger of 0.2 % of the period and 2 µs), variable where one lasts other than a period by more
// than the tolerance, the rounding of two starts and a tick (a period that is not whole ticks is
// stored a tick longer or shorter); in between, as the definition of "could have kept" below
// says. Fewer than ten frames are too few to verify; of 5000 frames or more inspection reads the
// first, judges all but the last 16 of them (a codec may show those before frames never read),
// and is variable where those frames are, not verified elsewhere.
//
// Could have kept: a movie could have kept a rate of period P where true start times exist, one a
// frame, each lasting P within the tolerance E until the next, that one of these stores as the
// stored starts:
//  - the track's clock: every true start within half a tick of its stored one;
//  - a millisecond clock, then the track's: every true start within half a millisecond of a whole
//    millisecond m, and m × 1 ms, moved by a whole number C of ticks (the same for every frame),
//    within half a tick of the stored start; not where the period is a whole number of
//    milliseconds (a millisecond clock stores those frames as the track's does);
// no stored step lasting half a period or less, or one and a half or more (a frame inserted or
// missing, whatever two starts' rounding makes of it on a clock of about a tick a frame);
// a join may begin the true starts anew at a frame: its true start lies between the end of the
// reel before (its last stored start and ⌊P⌋ or ⌈P⌉ on the clock) and a millisecond after (the
// concat demuxer places a reel at that end rounded up to the millisecond), less than one and a
// half periods after the frame before (a join is no frame missing) and half a second at least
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
// than 2^20 places, or a period is a fraction of ticks over more than 2^14, a join needs no whole
// millisecond; nor where a join hides in the rounding and the header's clock may lie at more than
// 32 places of an alignment stretch. Where the frames may have gone through a millisecond clock at
// more than 32 places of the stretch, 32 of them spread over it are followed.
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

    // What was done to a movie's frames (StoredStartsTable::Row says each).
    struct Made {
        Fraction madeAt;
        std::optional<Fraction> meant;
        // Per start, in the same order as the starts, increasing.
        std::vector<int64_t> places;
        std::vector<int> stretch;
        long double offBySeconds = 0;
        bool throughMilliseconds = false;
        long double spreadSeconds = 0;
        long double shiftSeconds = 0;
    };

    enum class Verdict { constant, variable, notVerified };

    struct Expected {
        // None: refused.
        std::optional<Fraction> rate;
        // Other known rates as right (the frames cannot tell them from `rate`).
        std::vector<Fraction> alsoRight;
        // The verdict at `rate`, and at each of `alsoRight`.
        Verdict verdict = Verdict::notVerified;
        std::vector<Verdict> alsoRightVerdicts;
    };
    // What a user must meet of a movie storing `starts` (increasing; its last frame lasting
    // `lastTicks`), read to its end.
    static Expected expected(const std::vector<int64_t>& starts, Fraction tick, const Made& made,
                             int64_t lastTicks);

    // Whether the rate's grid, at a phase of each stretch, lies within `halfWidthSeconds` of every
    // start of a stretch, each at its place.
    static bool gridHolds(const std::vector<int64_t>& starts, Fraction tick,
                          const std::vector<int64_t>& places, const std::vector<int>& stretch,
                          Fraction rate, long double halfWidthSeconds);

    // The known rate a file with one frame lasting `ticks` states: the one within 0.001 fps of
    // its rate, else the one whose period lies within a tick of the frame's duration.
    static std::optional<Fraction> statedRate(int64_t ticks, Fraction tick);

    static bool sameRate(Fraction a, Fraction b);
    static std::string name(Fraction rate);

    // How an inspection that took the movie at `takenAt` (none: refused) with `verdict` went
    // wrong, where it did. A neighbour is a known rate other than the one expected that is as
    // right.
    enum class Wrong {
        none,
        constantCalledVariable,
        variableCalledConstant,
        anotherRate,
        refused,
        takenWhereRefused,
    };
    static Wrong judged(const Expected& expected, std::optional<Fraction> takenAt, Verdict verdict);
    static bool atANeighbour(const Expected& expected, std::optional<Fraction> takenAt);
    static std::string text(Wrong wrong);
};
