#include "Media/FrameTiming.h"
#include "Media/MediaInspector.h"
#include "support/FrameTimingOracle.h"
#include "support/StoredStartsTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// The period of a rate in ticks of a clock, and the tolerance a frame's duration has around it:
// 0.2 % of it, at least 2 µs.
long double periodTicks(const FrameRate& rate, int64_t clock) {
    return static_cast<long double>(clock) * rate.denominator / rate.numerator;
}

long double toleranceTicks(const FrameRate& rate, int64_t clock) {
    return std::max(periodTicks(rate, clock) * 0.002L, static_cast<long double>(clock) * 2e-6L);
}

// The clock holds the period exactly: a whole number of its ticks.
bool holdsThePeriod(const FrameRate& rate, int64_t clock) {
    return clock * rate.denominator % rate.numerator == 0;
}

// How many ticks a second the mov muxer gives a video track it is told nothing about: the
// encoder's time base (one frame), doubled until it reaches 10 000.
int64_t ffmpegsOwnClock(const FrameRate& rate) {
    if (rate.denominator != 1) {
        return rate.numerator;
    }
    int64_t clock = rate.numerator;
    while (clock < 10000) {
        clock *= 2;
    }
    return clock;
}

// Where `frames` frames of `rate` start on a clock of `clock` ticks a second: each at its place
// plus `offset(k)` ticks, stored at the nearest tick, halves up, as FFmpeg's muxers round.
std::vector<int64_t> stored(const FrameRate& rate, int64_t clock, int64_t frames,
                            const std::function<long double(int64_t)>& offset) {
    std::vector<int64_t> starts;
    for (int64_t k = 0; k < frames; ++k) {
        const long double place =
            static_cast<long double>(k * clock * rate.denominator) / rate.numerator + offset(k);
        starts.push_back(static_cast<int64_t>(std::floor(place + 0.5L)));
    }
    return starts;
}

std::vector<int64_t> framesAt(const FrameRate& rate, int64_t clock, int64_t frames) {
    return stored(rate, clock, frames, [](int64_t) { return 0.0L; });
}

// Recorded to Matroska (every start rounded to the millisecond), then copied onto a track clock of
// `clock`, which rounds each millisecond to its nearest tick.
std::vector<int64_t> throughMatroska(const FrameRate& rate, int64_t frames, int64_t clock,
                                     int64_t firstMillisecond = 0) {
    std::vector<int64_t> starts;
    for (const int64_t millisecond : framesAt(rate, 1000, frames)) {
        starts.push_back((2 * (millisecond + firstMillisecond) * clock + 1000) / 2000);
    }
    return starts;
}

// Two reels joined by the concat demuxer: the second placed at the first's duration rounded up to
// the millisecond, then to the nearest tick, its own frames following from there; `late` more
// ticks than that.
std::vector<int64_t> joined(const FrameRate& rate, int64_t clock, int64_t firstReel,
                            int64_t secondReel, int64_t late = 0) {
    std::vector<int64_t> starts = framesAt(rate, clock, firstReel);
    // 1000 × frames × denominator ÷ numerator milliseconds, rounded up.
    const int64_t duration =
        (1000 * firstReel * rate.denominator + rate.numerator - 1) / rate.numerator;
    const int64_t placed = (2 * duration * clock + 1000) / 2000 + late;
    for (const int64_t start : framesAt(rate, clock, secondReel)) {
        starts.push_back(placed + start);
    }
    return starts;
}

std::vector<int64_t> with(std::vector<int64_t> starts, size_t frame, int64_t moved) {
    starts[frame] += moved;
    return starts;
}

std::vector<int64_t> without(std::vector<int64_t> starts, size_t frame) {
    starts.erase(starts.begin() + static_cast<std::ptrdiff_t>(frame));
    return starts;
}

std::vector<int64_t> from(std::vector<int64_t> starts, size_t frame) {
    starts.erase(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(frame));
    return starts;
}

long double spread(int64_t seed, int64_t k) {
    return StoredStartsTable::spread(static_cast<uint64_t>(seed), static_cast<uint64_t>(k));
}

struct Case {
    std::string name;
    std::vector<int64_t> starts;
    int64_t clock = 90000;
    FrameRate rate;
    bool keeps = true;
};

void expectVerdict(const Case& c) {
    SCOPED_TRACE(c.name);
    const FrameTiming::WholeRate rate = FrameTiming::rateOnTheWhole(c.starts, 1, c.clock);
    ASSERT_TRUE(rate.isKnown());
    EXPECT_EQ(rate.rate.shortName().toStdString(), c.rate.shortName().toStdString());
    EXPECT_EQ(FrameTiming::judge(c.starts, 1, c.clock, c.rate).keepsTheRate(), c.keeps);
    // In any order, the same.
    std::vector<int64_t> reversed(c.starts.rbegin(), c.starts.rend());
    EXPECT_EQ(FrameTiming::judge(reversed, 1, c.clock, c.rate).keepsTheRate(), c.keeps);
}

} // namespace

// The open family of frame timings: every known rate on FFmpeg's own track clock and on 90 kHz,
// 1 kHz and 600 Hz ones, as made and perturbed as movies reach a mixing room. Each is taken at
// the rate it was made at, and kept constant where true starts could have kept the period: each
// lasting it within the tolerance (0.2 %, at least 2 µs), the clock storing each at its nearest
// tick (FrameTimingOracle). Where the rule gives it plainly, the oracle is held to it too: a rate
// a hair off (as 23976/1000 fps is off 24000/1001) and a slow drift of the phase keep the rate; so
// does a frame late by no more than the tolerance, and on a clock that holds the period exactly a
// one-tick shift, or a frame late by a tick more than the tolerance (its true start lay by the
// rounding line); a frame late by more than the tolerance and two ticks, or by a third or half a
// period, a frame missing or one shown at the start of the one before does not.
TEST(FrameTiming, EveryRateOnEveryClockKeepsItWhereTrueStartsCouldHaveKeptThePeriod) {
    int judged = 0;
    for (const FrameRate& rate : FrameRate::knownRates()) {
        for (const int64_t clock :
             {ffmpegsOwnClock(rate), int64_t{90000}, int64_t{1000}, int64_t{600}}) {
            const int64_t frames = 4 * (rate.numerator / rate.denominator + 1);
            const int64_t middle = frames / 2;
            const long double period = periodTicks(rate, clock);
            const long double tolerance = toleranceTicks(rate, clock);
            const bool holds = holdsThePeriod(rate, clock);
            const std::string at =
                rate.shortName().toStdString() + " on " + std::to_string(clock) + " Hz: ";
            std::vector<Case> cases;
            const auto add = [&](const std::string& name, std::vector<int64_t> starts,
                                 std::optional<bool> plainly) {
                const bool keeps = FrameTimingOracle::couldHaveKept(
                    starts, {1, clock}, {rate.numerator, rate.denominator});
                if (plainly) {
                    EXPECT_EQ(keeps, *plainly) << at + name << " (the oracle)";
                }
                cases.push_back({at + name, std::move(starts), clock, rate, keeps});
            };
            add("as made", framesAt(rate, clock, frames), true);
            // A hair off (one part in a million, as 23976/1000 is off 24000/1001), its phase
            // crossing a rounding line in the middle.
            for (const long double hair : {1e-6L, -1e-6L}) {
                const long double drift = hair * period;
                const long double phase = (hair > 0 ? 0.5L : -0.5L) - drift * middle;
                add(hair > 0 ? "a hair slow" : "a hair fast",
                    stored(rate, clock, frames, [&](int64_t k) { return phase + drift * k; }),
                    true);
            }
            // The phase drifting slowly, by a third of a tick over the movie, across a line.
            {
                const long double bend = 0.3L / (frames * frames);
                const long double phase = 0.5L - bend * middle * middle;
                add("a slow phase drift",
                    stored(rate, clock, frames, [&](int64_t k) { return phase + bend * k * k; }),
                    true);
            }
            add(
                "shifted a tick in the middle",
                [&] {
                    std::vector<int64_t> starts = framesAt(rate, clock, frames);
                    for (int64_t k = middle; k < frames; ++k) {
                        ++starts[k];
                    }
                    return starts;
                }(),
                holds || tolerance >= 2 ? std::optional<bool>(true) : std::nullopt);
            // One frame late by whole ticks as stored.
            for (const int64_t late :
                 {int64_t{1}, int64_t{2}, static_cast<int64_t>(std::ceil(tolerance)) + 3}) {
                std::optional<bool> plainly;
                if (late <= tolerance || (holds && late <= tolerance + 1)) {
                    plainly = true;
                } else if ((holds && late > tolerance + 1) || late > tolerance + 2) {
                    plainly = false;
                }
                add("a frame " + std::to_string(late) + " ticks late",
                    with(framesAt(rate, clock, frames), static_cast<size_t>(middle), late),
                    plainly);
            }
            for (const auto& [name, part] :
                 {std::pair{"a third", 3.0L}, std::pair{"half a period", 2.0L}}) {
                add(std::string("a frame late by ") + name,
                    stored(rate, clock, frames,
                           [&](int64_t k) { return k == middle ? period / part : 0.0L; }),
                    false);
                add(std::string("a frame early by ") + name,
                    stored(rate, clock, frames,
                           [&](int64_t k) { return k == middle ? -period / part : 0.0L; }),
                    false);
            }
            add("a frame dropped",
                without(framesAt(rate, clock, frames), static_cast<size_t>(middle)), false);
            add(
                "a frame repeated at the start of the one before",
                [&] {
                    std::vector<int64_t> starts = framesAt(rate, clock, frames);
                    starts[middle] = starts[middle - 1];
                    return starts;
                }(),
                false);
            // Each frame late by up to `amount` ticks: a few ticks, 2 ms and 5 ms.
            for (const long double amount : {2.0L, 0.002L * clock, 0.005L * clock}) {
                const int64_t seed = clock + rate.numerator + static_cast<int64_t>(amount * 10);
                const auto lateness = [&](int64_t k) { return amount * spread(seed, k); };
                add("jitter of " + std::to_string(static_cast<int>(amount)) + " ticks",
                    stored(rate, clock, frames, lateness),
                    amount + 1 <= tolerance ? std::optional<bool>(true) : std::nullopt);
            }
            for (const Case& c : cases) {
                expectVerdict(c);
                ++judged;
            }
        }
    }
    // Eight rates on four clocks, with every perturbation each.
    EXPECT_EQ(judged, 32 * 17);
}

// The movies the rows of the decision name: each at its rate, constant or not as its frames keep
// it, never refused for its timing.
TEST(FrameTiming, NamedMoviesAreTakenAtTheirRateAndConstantAsTheirDurationsSay) {
    const FrameRate& fps23_976 = FrameRate::fps23_976();
    const FrameRate& fps24 = FrameRate::fps24();
    const FrameRate& fps25 = FrameRate::fps25();
    const FrameRate& fps29_97 = FrameRate::fps29_97();
    const FrameRate& fps30 = FrameRate::fps30();
    const FrameRate& fps59_94 = FrameRate::fps59_94();
    const FrameRate& fps60 = FrameRate::fps60();
    // A nominal rate written with a few digits: the frames drift a tick in a few hundred.
    const auto nominal = [](int64_t numerator, int64_t denominator, int64_t frames) {
        std::vector<int64_t> starts;
        for (int64_t k = 0; k < frames; ++k) {
            starts.push_back((2 * k * 90000 * denominator + numerator) / (2 * numerator));
        }
        return starts;
    };
    const std::vector<Case> cases = {
        {"r=23976/1000 on 90 kHz", nominal(23976, 1000, 5000), 90000, fps23_976, true},
        {"r=2997/100 on 90 kHz", nominal(2997, 100, 5000), 90000, fps29_97, true},
        {"r=5994/100 on 90 kHz", nominal(5994, 100, 5000), 90000, fps59_94, true},
        {"23.976 on 90 kHz, a frame a tick late", with(framesAt(fps23_976, 90000, 200), 100, 1),
         90000, fps23_976, true},
        {"29.97 on 90 kHz, a frame a tick late", with(framesAt(fps29_97, 90000, 200), 100, 1),
         90000, fps29_97, true},
        // An MPEG-TS ten hours in, remuxed with its times kept: one step of 3004 ticks.
        {"29.97 ten hours in with a step of 3004",
         [&] {
             std::vector<int64_t> starts;
             for (int64_t k = 0; k < 300; ++k) {
                 starts.push_back(int64_t{10} * 3600 * 90000 + 3003 * k + (k >= 150 ? 1 : 0));
             }
             return starts;
         }(),
         90000, fps29_97, true},
        // Reels joined at 59.94 on 90 kHz, then cut at the head: the join's step is 1530 ticks.
        {"59.94 joined on 90 kHz then cut at the head", from(joined(fps59_94, 90000, 65, 60), 6),
         90000, fps59_94, true},
        // A phone at 30 fps on a 600 Hz clock, each frame up to 2 ms late: the clock stores each
        // a tick late or not, as it would store true starts that kept the period by its rounding
        // line.
        {"a phone's 30 fps wandering 2 ms on 600 Hz",
         stored(fps30, 600, 300, [](int64_t k) { return 1.2L * spread(7, k); }), 600, fps30, true},
        {"30 on 600 Hz, frames a tick late four at a time",
         [&] {
             std::vector<int64_t> starts = framesAt(fps30, 600, 300);
             for (size_t k = 0; k < starts.size(); ++k) {
                 starts[k] += k % 10 >= 3 && k % 10 < 7 ? 1 : 0;
             }
             return starts;
         }(),
         600, fps30, true},
        // Two ticks late four at a time: 3.3 ms, more than a tick and the tolerance.
        {"30 on 600 Hz, frames two ticks late four at a time",
         [&] {
             std::vector<int64_t> starts = framesAt(fps30, 600, 300);
             for (size_t k = 0; k < starts.size(); ++k) {
                 starts[k] += k % 10 >= 3 && k % 10 < 7 ? 2 : 0;
             }
             return starts;
         }(),
         600, fps30, false},
        // Crossing a rounding line up, then down five seconds later: a drift, not frames moved.
        {"30 on 600 Hz, the phase drifting there and back",
         stored(fps30, 600, 300,
                [](int64_t k) { return 0.45L + 0.2L * std::sin(2 * 3.14159265358979L * k / 300); }),
         600, fps30, true},
        {"25 on 1 kHz, frames 0 to 2 ticks late",
         [&] {
             std::vector<int64_t> starts = framesAt(fps25, 1000, 250);
             for (size_t k = 0; k < starts.size(); ++k) {
                 starts[k] += static_cast<int64_t>(k * 7 % 3);
             }
             return starts;
         }(),
         1000, fps25, false},
        // One frame moved half a period: not a movie of twice the rate with every other frame
        // missing.
        {"30 on 15360 Hz, a frame moved half a period", with(framesAt(fps30, 15360, 150), 75, 256),
         15360, fps30, false},
        {"25 on 12800 Hz, a frame moved half a period", with(framesAt(fps25, 12800, 125), 60, 256),
         12800, fps25, false},
        {"29.97 on 30 kHz, a frame moved half a period",
         with(framesAt(fps29_97, 30000, 150), 75, 500), 30000, fps29_97, false},
        // A clock that holds the period exactly stores a frame a tick late as true starts lying by
        // the rounding line would be stored; two ticks late, the frame moved.
        {"25 on 1 kHz, a frame a tick late", with(framesAt(fps25, 1000, 75), 37, 1), 1000, fps25,
         true},
        {"30 on 600 Hz, a frame a tick late", with(framesAt(fps30, 600, 90), 45, 1), 600, fps30,
         true},
        {"30 on 600 Hz, a frame two ticks late", with(framesAt(fps30, 600, 90), 45, 2), 600, fps30,
         false},
        // One tick on a clock finer than the tolerance is within it: 15360 Hz at 30 fps (65.1 µs
        // of 66.7), 12288 Hz at 24 (81.4 of 83.3), 30 kHz at 29.97 (33.3 of 66.7).
        {"30 on 15360 Hz, a frame a tick late", with(framesAt(fps30, 15360, 90), 45, 1), 15360,
         fps30, true},
        {"24 on 12288 Hz, a frame a tick late", with(framesAt(fps24, 12288, 90), 45, 1), 12288,
         fps24, true},
        {"29.97 on 30 kHz, a frame a tick late", with(framesAt(fps29_97, 30000, 90), 45, 1), 30000,
         fps29_97, true},
        // A millisecond early on a 1 kHz clock at 24 fps: a step of 40 or 43 ms, beyond what the
        // clock makes of a frame that kept the period.
        {"24 on 1 kHz, a frame a millisecond early", with(framesAt(fps24, 1000, 96), 48, -1), 1000,
         fps24, false},
        // One that cannot hold it stores steps of 33 and 34 ms.
        {"29.97 on 1 kHz", framesAt(fps29_97, 1000, 150), 1000, fps29_97, true},
        // Steps of 41 and 42 ms, the shortest one 24.39 fps.
        {"24 through Matroska on 16 kHz", throughMatroska(fps24, 240, 16000), 16000, fps24, true},
        {"23.976 through Matroska on 90 kHz", throughMatroska(fps23_976, 240, 90000), 90000,
         fps23_976, true},
        {"24 through Matroska on 16 kHz, cut at its head",
         from(throughMatroska(fps24, 240, 16000, 7), 26), 16000, fps24, true},
        // Steps of 9, 10 and 11 ticks: the millisecond clock, then the track's.
        {"60 through Matroska on 600 Hz", throughMatroska(fps60, 120, 600), 600, fps60, true},
        {"23.976 through Matroska on 600 Hz", throughMatroska(fps23_976, 120, 600), 600, fps23_976,
         true},
        {"24 through Matroska on 16 kHz, a frame a millisecond late",
         with(throughMatroska(fps24, 240, 16000), 120, 16), 16000, fps24, false},
        // A tick of 600 Hz is 1.7 ms: the millisecond the frame went through lay by the rounding
        // line; two ticks are beyond it.
        {"60 through Matroska on 600 Hz, a frame a tick late",
         with(throughMatroska(fps60, 120, 600), 60, 1), 600, fps60, true},
        {"60 through Matroska on 600 Hz, a frame two ticks late",
         with(throughMatroska(fps60, 120, 600), 60, 2), 600, fps60, false},
        // Twelve frames of 30 or 60 fps: 29.97 and 59.94 explain them too, only less closely.
        {"12 frames of 30 through Matroska", throughMatroska(fps30, 12, 16000), 16000, fps30, true},
        {"12 frames of 60 through Matroska", throughMatroska(fps60, 12, 16000), 16000, fps60, true},
        {"59.94 on 600 Hz", framesAt(fps59_94, 600, 150), 600, fps59_94, true},
        // FFmpeg's own clocks hold the period (512 ticks); the second reel starts 4 and 10 ticks
        // late, at its millisecond.
        {"reels joined at 24 on 12288 Hz", joined(fps24, 12288, 31, 30), 12288, fps24, true},
        {"reels joined at 30 on 15360 Hz", joined(fps30, 15360, 121, 120), 15360, fps30, true},
        {"reels joined at 23.976 on 90 kHz", joined(fps23_976, 90000, 122, 120), 90000, fps23_976,
         true},
        {"reels joined at 25 on 1 kHz", joined(fps25, 1000, 37, 40), 1000, fps25, true},
        // Fewer than fifty frames with a join in them, as a stream copy cut out of joined reels
        // leaves them: the reels' own period is the rate's, not that of a line across the join.
        {"a clip of 40 frames cut from reels joined at 30 on 15360 Hz",
         from(joined(fps30, 15360, 37, 23), 20), 15360, fps30, true},
        // A head-cut reel whose header states it a frame short: the next reel placed a tick after
        // its last frame starts, which is shown for that tick alone.
        {"a cut reel joined at 24 on 600 Hz over its last frame",
         [&] {
             std::vector<int64_t> starts = framesAt(fps24, 600, 29);
             for (const int64_t start : framesAt(fps24, 600, 24)) {
                 starts.push_back(701 + start);
             }
             return starts;
         }(),
         600, fps24, false},
        // Two ticks off the millisecond: no clock's rounding puts the reel there.
        {"reels joined two ticks off the millisecond", joined(fps24, 12288, 31, 30, 2), 12288,
         fps24, false},
        // A reel of a few frames is no reel: a frame late by less than a millisecond.
        {"24 on 24 kHz, a frame 20 ticks long",
         [&] {
             std::vector<int64_t> starts = framesAt(fps24, 24000, 120);
             for (size_t k = 61; k < starts.size(); ++k) {
                 starts[k] += 20;
             }
             return starts;
         }(),
         24000, fps24, false},
        {"24 on 90 kHz, a frame a third late", with(framesAt(fps24, 90000, 36), 18, 1250), 90000,
         fps24, false},
        // Not 50 fps, whose grid holds every frame but with a gap between each two.
        {"25 on 90 kHz", framesAt(fps25, 90000, 100), 90000, fps25, true},
        // A screen recording's steps of 40, 50, 55 and 65 ms (21.98 fps on the whole): most of
        // them, 40 ms, last a period of 25 fps; the others no period of any known rate.
        {"uneven steps of 40 to 65 ms",
         [] {
             std::vector<int64_t> uneven;
             for (int64_t n = 0; n < 140; ++n) {
                 uneven.push_back(n * 40 + n / 3 * 10 + n / 7 * 15);
             }
             return uneven;
         }(),
         1000, fps25, false},
    };
    for (const Case& c : cases) {
        expectVerdict(c);
    }
}

// Frames no known rate explains are taken at none, whatever their nearest known rate or half
// of theirs: frames every 15th of a second; 47.952, 48, 100 and 120 fps; 199/8 fps on a
// millisecond clock, half a percent off 25. Frames 23.99 fps apart keep 24 within the tolerance:
// they are taken at it, however long.
TEST(FrameTiming, FramesOfNoKnownRateKeepNone) {
    const FrameRate odd = FrameRate::make(2399, 100, 24, FrameRate::CountingMode::nonDropFrame);
    for (const int64_t frames : {48, 1440}) {
        const FrameTiming::WholeRate rate =
            FrameTiming::rateOnTheWhole(framesAt(odd, 19192, frames), 1, 19192);
        ASSERT_TRUE(rate.isKnown()) << frames;
        EXPECT_EQ(rate.rate, FrameRate::fps24()) << frames;
    }
    const FrameRate fifteen = FrameRate::make(15, 1, 15, FrameRate::CountingMode::nonDropFrame);
    const FrameRate fortySevenish =
        FrameRate::make(48000, 1001, 48, FrameRate::CountingMode::nonDropFrame);
    const FrameRate hundred = FrameRate::make(100, 1, 100, FrameRate::CountingMode::nonDropFrame);
    const FrameRate fortyEight = FrameRate::make(48, 1, 48, FrameRate::CountingMode::nonDropFrame);
    const FrameRate oneTwenty = FrameRate::make(120, 1, 120, FrameRate::CountingMode::nonDropFrame);
    const FrameRate offAHalfPercent =
        FrameRate::make(199, 8, 25, FrameRate::CountingMode::nonDropFrame);
    // Refused with their own rate, as the clock rounded their starts: the one they were made at.
    for (const auto& [name, rate, clock, frames] :
         {std::tuple{"15 on 15360 Hz", fifteen, int64_t{15360}, int64_t{60}},
          std::tuple{"47.952 on 48 kHz", fortySevenish, int64_t{48000}, int64_t{200}},
          std::tuple{"100 on 12800 Hz", hundred, int64_t{12800}, int64_t{400}},
          // Neither half of 48 (24) nor the known rate nearest (50), nor half of 120.
          std::tuple{"48 on 12288 Hz", fortyEight, int64_t{12288}, int64_t{200}},
          std::tuple{"120 on 15360 Hz", oneTwenty, int64_t{15360}, int64_t{240}},
          // 199/8 fps on 1 kHz: steps of 40 and 41 ms, half a percent off 25.
          std::tuple{"199/8 on 1 kHz", offAHalfPercent, int64_t{1000}, int64_t{400}}}) {
        SCOPED_TRACE(name);
        const FrameTiming::WholeRate whole =
            FrameTiming::rateOnTheWhole(framesAt(rate, clock, frames), 1, clock);
        EXPECT_EQ(whole.kind, FrameTiming::WholeRate::Kind::unknown);
        const double fps = static_cast<double>(rate.numerator) / rate.denominator;
        EXPECT_NEAR(whole.measured, fps, fps * 1e-6);
    }
}

// Starts and clocks at the edges of their types, as a crafted file may state them: nothing wraps
// (run under the undefined-behaviour sanitizer), and nothing keeps a rate.
TEST(FrameTiming, StartsAndClocksAtTheEdgesOfTheirTypesKeepNoRate) {
    constexpr int64_t most = std::numeric_limits<int64_t>::max();
    constexpr int64_t least = std::numeric_limits<int64_t>::min();
    constexpr int64_t most32 = std::numeric_limits<int32_t>::max();
    const std::vector<std::vector<int64_t>> starts = {
        {least, 0, most},
        {most - 2, most - 1, most},
        {least, least + 1, least + 2},
        {-(int64_t{1} << 62), 0, int64_t{1} << 62},
        {-(int64_t{1} << 61), -(int64_t{1} << 61) + 1, int64_t{1} << 61},
        {-(int64_t{1} << 61), 0, int64_t{1} << 61},
        {0, 1, 2, 3, 4, 5},
        {7, 7, 7, 7},
    };
    for (size_t row = 0; row < starts.size(); ++row) {
        const std::vector<int64_t>& frames = starts[row];
        for (const auto& [numerator, denominator] : std::vector<std::pair<int64_t, int64_t>>{
                 {1, 1}, {1, most32}, {most32, 1}, {most32, most32}, {1, most}, {0, 0}}) {
            for (const FrameRate& rate : FrameRate::knownRates()) {
                // Starts at the edges of their type keep nothing; six frames a tick apart and four
                // at one tick may, on clocks coarse enough to store frames so.
                const FrameTiming::Judgement judgement =
                    FrameTiming::judge(frames, numerator, denominator, rate);
                EXPECT_FALSE(judgement.keepsTheRate() && row < 6);
            }
            const auto rate = FrameTiming::rateOnTheWhole(frames, numerator, denominator);
            EXPECT_TRUE(!rate.isKnown() || frames.size() == 6);
        }
    }
    // A rate of no movie, its parts at the edge of their type.
    EXPECT_FALSE(FrameTiming::judge({0, 1, 2}, 1, 90000,
                                    FrameRate{std::numeric_limits<int32_t>::max(), 1, 30})
                     .keepsTheRate());
    EXPECT_FALSE(FrameTiming::judge({0}, 1, 90000, FrameRate::fps25()).keepsTheRate());
}

namespace {

using Oracle = FrameTimingOracle;
using Table = StoredStartsTable;

// What the inspection of a movie storing the row's starts decides, from them and what its file
// would state of them (read to the end, every sample a duration; the last lasting a period).
struct Decided {
    std::optional<FrameRate> rate;
    MediaInfo::TimingReliability reliability = MediaInfo::TimingReliability::metadataOnly;
};

// How long a muxer stores the last frame: a period on the track's clock, at least a tick.
int64_t lastTicks(const Table::Row& row) {
    return std::max<int64_t>(
        1, std::llround(static_cast<long double>(row.rate.denominator) * row.tick.denominator /
                        (static_cast<long double>(row.rate.numerator) * row.tick.numerator)));
}

Decided inspected(const Table::Row& row) {
    const int64_t last = lastTicks(row);
    const auto time = [&](int64_t ticks) {
        return MediaTime(ticks * row.tick.numerator, static_cast<int32_t>(row.tick.denominator));
    };
    MovieAsset::SampleTimes samples;
    samples.timeBase = {static_cast<int32_t>(row.tick.numerator),
                        static_cast<int32_t>(row.tick.denominator)};
    samples.presentationStarts = row.starts;
    std::optional<int64_t> shortest;
    for (size_t k = 0; k < row.starts.size(); ++k) {
        const int64_t step = k + 1 < row.starts.size() ? row.starts[k + 1] - row.starts[k] : last;
        samples.durations.push_back(time(step));
        if (step > 0 && k + 1 < row.starts.size() && (!shortest || step < *shortest)) {
            shortest = step;
        }
    }
    // The reader gives the first samples, up to the limit, as it reads them.
    if (samples.durations.size() > MediaInspector::kScanSampleLimit) {
        samples.presentationStarts.resize(MediaInspector::kScanSampleLimit);
        samples.durations.resize(MediaInspector::kScanSampleLimit);
        samples.end = MovieAsset::SampleReadEnd::limitReached;
    }
    MediaInspector::TrackProperties properties;
    const int64_t span = row.starts.back() - row.starts.front() + last;
    properties.duration = time(span);
    properties.naturalWidth = 64;
    properties.naturalHeight = 64;
    properties.naturalTimeScale = static_cast<int32_t>(
        row.tick.numerator == 1 ? row.tick.denominator
                                : std::llround(static_cast<double>(row.tick.denominator) /
                                               static_cast<double>(row.tick.numerator)));
    properties.nominalFrameRate =
        static_cast<float>(static_cast<double>(row.starts.size()) / properties.duration.seconds());
    properties.minimumFrameDuration = shortest ? time(*shortest) : MediaTime::invalid();
    properties.framesRate =
        FrameTiming::rateOnTheWhole(MediaInspector::startsToJudge(samples),
                                    samples.timeBase.numerator, samples.timeBase.denominator);
    const auto info = MediaInspector::makeMediaInfo(
        QStringLiteral("row"), properties,
        [&](const FrameRate& rate) { return MediaInspector::judgeSampleTiming(samples, rate); });
    if (!info) {
        return {};
    }
    return {info->frameRate, info->timingReliability};
}

FrameRate rateOf(Oracle::Fraction rate) {
    return FrameRate::make(static_cast<int32_t>(rate.numerator),
                           static_cast<int32_t>(rate.denominator), 0,
                           FrameRate::CountingMode::nonDropFrame);
}

bool sameRate(const FrameRate& a, const FrameRate& b) {
    return a.numerator == b.numerator && a.denominator == b.denominator;
}

// How inspection went wrong on a row, where it did.
struct Wrongs {
    int rows = 0;
    int constantCalledVariable = 0;
    int variableCalledConstant = 0;
    int anotherRate = 0;
    int refused = 0;
    int takenWhereRefused = 0;
    // Taken right, but at a rate the frames cannot tell from the one they were made at.
    int atANeighbour = 0;
    std::vector<std::string> examples;

    int total() const {
        return constantCalledVariable + variableCalledConstant + anotherRate + refused +
               takenWhereRefused;
    }
};

// Judges what inspection decided of the row by what the table made (FrameTimingOracle): the rate
// it was made at (or one the frames cannot tell from it), and variable where the table moved,
// dropped, inserted or held a frame.
void count(Wrongs& wrongs, const Table::Row& row) {
    using R = MediaInfo::TimingReliability;
    using W = Oracle::Wrong;
    ++wrongs.rows;
    const Decided got = inspected(row);
    const Oracle::Expected expected =
        Oracle::expected(row.starts, row.tick, Table::madeOf(row), lastTicks(row));
    const std::optional<Oracle::Fraction> taken =
        got.rate ? std::optional<Oracle::Fraction>({got.rate->numerator, got.rate->denominator})
                 : std::nullopt;
    const W wrong =
        Oracle::judged(expected, taken,
                       got.reliability == R::constantVerified    ? Oracle::Verdict::constant
                       : got.reliability == R::variableFrameRate ? Oracle::Verdict::variable
                                                                 : Oracle::Verdict::notVerified);
    wrongs.constantCalledVariable += wrong == W::constantCalledVariable ? 1 : 0;
    wrongs.variableCalledConstant += wrong == W::variableCalledConstant ? 1 : 0;
    wrongs.anotherRate += wrong == W::anotherRate ? 1 : 0;
    wrongs.refused += wrong == W::refused ? 1 : 0;
    wrongs.takenWhereRefused += wrong == W::takenWhereRefused ? 1 : 0;
    wrongs.atANeighbour += wrong == W::none && Oracle::atANeighbour(expected, taken) ? 1 : 0;
    if (wrong != W::none && wrongs.examples.size() < 12) {
        wrongs.examples.push_back(row.name + ": " + Oracle::text(wrong) + " (" +
                                  (got.rate ? got.rate->shortName().toStdString() : "refused") +
                                  " " + MediaInfo::text(got.reliability).toStdString() + ")");
    }
}

class FrameTimingTable : public ::testing::TestWithParam<std::string> {};

} // namespace

// The generated table (StoredStartsTable: every known rate and seven others on a dozen clocks, in
// the families of what phones, recorders, muxers, remuxes, joins and cuts do to the starts), each
// row inspected as a movie storing it would be, against what the table made (FrameTimingOracle,
// written apart): the rate its frames were made at (or one they cannot tell from it), refused
// where no known rate lies within 0.2 % of it, and variable where the table moved, dropped,
// inserted or held a frame. Prints each family's count of rows taken wrongly: constant called
// variable, variable called constant, another rate, refused, taken where no known rate explains
// the frames.
TEST_P(FrameTimingTable, EveryRowIsTakenAtTheRateItWasMadeAtAndVariableWhereAFrameWasMoved) {
    Wrongs wrongs;
    for (const Table::Row& row : Table::rows()) {
        if (row.family == GetParam()) {
            count(wrongs, row);
        }
    }
    std::printf("%-22s rows %5d: constant called variable %d, variable called constant %d, "
                "another rate %d, refused %d, taken where refused %d (right, at a rate the "
                "frames cannot tell from the one they were made at: %d)\n",
                GetParam().c_str(), wrongs.rows, wrongs.constantCalledVariable,
                wrongs.variableCalledConstant, wrongs.anotherRate, wrongs.refused,
                wrongs.takenWhereRefused, wrongs.atANeighbour);

    for (const std::string& example : wrongs.examples) {
        std::printf("    %s\n", example.c_str());
    }
    EXPECT_GT(wrongs.rows, 0);
    EXPECT_EQ(wrongs.total(), 0) << "of " << wrongs.rows << " rows of " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Families, FrameTimingTable, ::testing::ValuesIn(Table::families()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// Hours of frames (648 000: three hours at 60 fps, seven and a half at 24): a movie at 25 fps on
// a millisecond clock, 23976/1000 fps on 90 kHz, 29.97 fps jittering 2 ms either way on 600 Hz
// and half-hour reels joined at 24 fps on 48 kHz, each taken at the rate it was made at (23.976
// for the rate written with a few digits), constant where the table moved no frame beyond the
// tolerance and the clocks' rounding.
TEST(FrameTiming, HoursOfFramesAreTakenAsTheRulesSay) {
    for (const Table::Row& row : Table::hours()) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(row.starts.size(), 648000U);
        const Oracle::Expected expected =
            Oracle::expected(row.starts, row.tick, Table::madeOf(row), lastTicks(row));
        ASSERT_TRUE(expected.rate);
        const FrameTiming::WholeRate whole =
            FrameTiming::rateOnTheWhole(row.starts, row.tick.numerator, row.tick.denominator);
        ASSERT_TRUE(whole.isKnown());
        EXPECT_TRUE(sameRate(rateOf(*expected.rate), whole.rate))
            << whole.rate.shortName().toStdString();
        // Read to the end, as a test of the verdict alone: constant where no frame departs from
        // the period by more than the tolerance.
        const long double period = static_cast<long double>(whole.rate.denominator) /
                                   static_cast<long double>(whole.rate.numerator);
        const bool kept =
            FrameTiming::judge(row.starts, row.tick.numerator, row.tick.denominator, whole.rate)
                .keepsTheRate();
        EXPECT_EQ(kept, row.offBySeconds <= std::max(period * 0.002L, 0.000002L));
    }
}

// Two recordings of different rates joined into one movie, at every split of twenty seconds and
// on the clocks they come on: the movie opens at the rate most of its time is spent at (either,
// at halves), variable; refused where that rate is no known one; never at a third rate.
TEST(FrameTiming, TwoRatesJoinedOpenAtTheRateOfMostOfTheTime) {
    const auto rate = [](int32_t numerator, int32_t denominator) {
        return FrameRate::make(numerator, denominator, 0, FrameRate::CountingMode::nonDropFrame);
    };
    const FrameRate fortyEight = rate(48, 1);
    const auto known = [&](const FrameRate& r) { return !sameRate(r, fortyEight); };
    const std::vector<std::pair<FrameRate, FrameRate>> pairs{
        {FrameRate::fps24(), FrameRate::fps25()},
        {FrameRate::fps25(), FrameRate::fps24()},
        {FrameRate::fps25(), FrameRate::fps30()},
        {FrameRate::fps29_97(), FrameRate::fps25()},
        {FrameRate::fps23_976(), FrameRate::fps25()},
        {rate(50, 1), rate(60, 1)},
        {rate(60000, 1001), rate(50, 1)},
        {fortyEight, rate(50, 1)},
        {rate(50, 1), fortyEight}};
    int wrong = 0;
    for (const auto& [first, second] : pairs) {
        for (const int64_t clock : {int64_t{90000}, int64_t{30000}, int64_t{1000}, int64_t{600}}) {
            for (int tenths = 1; tenths <= 9; ++tenths) {
                // The first recording's frames for `tenths` of the time, the second's after.
                const auto seconds = [](const FrameRate& r, int64_t k) {
                    return static_cast<long double>(k) * r.denominator / r.numerator;
                };
                const int64_t firstFrames =
                    std::llround(2.0L * tenths * first.numerator / first.denominator);
                const int64_t secondFrames =
                    std::llround(2.0L * (10 - tenths) * second.numerator / second.denominator);
                const long double joined = seconds(first, firstFrames);
                std::vector<int64_t> starts;
                for (int64_t k = 0; k < firstFrames + secondFrames; ++k) {
                    const long double at = k < firstFrames
                                               ? seconds(first, k)
                                               : joined + seconds(second, k - firstFrames);
                    starts.push_back(static_cast<int64_t>(std::floor(at * clock + 0.5L)));
                }
                std::vector<FrameRate> right;
                if (tenths >= 5) {
                    right.push_back(first);
                }
                if (tenths <= 5) {
                    right.push_back(second);
                }
                const bool anyKnown = std::any_of(right.begin(), right.end(), known);
                const FrameTiming::WholeRate whole = FrameTiming::rateOnTheWhole(starts, 1, clock);
                const std::string name =
                    first.shortName().toStdString() + " then " + second.shortName().toStdString() +
                    " at " + std::to_string(clock) + " Hz, " + std::to_string(tenths) + " tenths";
                bool ok = false;
                if (!anyKnown || (tenths == 5 && !whole.isKnown())) {
                    // Halves of an unknown and a known rate: refusal is as right.
                    ok = whole.kind == FrameTiming::WholeRate::Kind::unknown ||
                         (whole.isKnown() && known(whole.rate) &&
                          std::any_of(right.begin(), right.end(),
                                      [&](const FrameRate& r) { return sameRate(r, whole.rate); }));
                } else {
                    ok = whole.isKnown() &&
                         std::any_of(right.begin(), right.end(),
                                     [&](const FrameRate& r) {
                                         return known(r) && sameRate(r, whole.rate);
                                     }) &&
                         !FrameTiming::judge(starts, 1, clock, whole.rate).keepsTheRate();
                }
                if (!ok) {
                    ++wrong;
                    ADD_FAILURE() << name << ": "
                                  << (whole.isKnown() ? whole.rate.shortName().toStdString()
                                                      : std::string("refused"));
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}
