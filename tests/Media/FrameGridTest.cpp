#include "Media/FrameGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// Where frame k starts at `rate` on a clock of `ticksPerSecond`, from `phase` ticks: its place
// rounded to the nearest tick, halves up, as FFmpeg's muxers round.
int64_t placeOf(int64_t k, const FrameRate& rate, int64_t ticksPerSecond, double phase = 0) {
    return static_cast<int64_t>(
        std::floor(phase +
                   static_cast<double>(k) * static_cast<double>(ticksPerSecond) * rate.denominator /
                       rate.numerator +
                   0.5));
}

std::vector<int64_t> framesAt(const FrameRate& rate, int64_t ticksPerSecond, int64_t count,
                              double phase = 0) {
    std::vector<int64_t> starts;
    for (int64_t k = 0; k < count; ++k) {
        starts.push_back(placeOf(k, rate, ticksPerSecond, phase));
    }
    return starts;
}

// Recorded to Matroska (every start rounded to the millisecond), then copied onto a track clock of
// `ticksPerSecond`, which rounds each millisecond to its nearest tick.
std::vector<int64_t> throughMatroska(const FrameRate& rate, int64_t count, int64_t ticksPerSecond) {
    std::vector<int64_t> starts;
    for (const int64_t millisecond : framesAt(rate, 1000, count)) {
        starts.push_back((2 * millisecond * ticksPerSecond + 1000) / 2000);
    }
    return starts;
}

// Two reels joined by the concat demuxer: the second placed at the first's duration rounded up to
// the millisecond, then to the nearest tick, its own frames following from there; `late` more
// ticks than that.
std::vector<int64_t> joined(const FrameRate& rate, int64_t ticksPerSecond, int64_t firstReel,
                            int64_t secondReel, int64_t late = 0, double firstPhase = 0) {
    std::vector<int64_t> starts = framesAt(rate, ticksPerSecond, firstReel, firstPhase);
    // 1000 × frames × denominator ÷ numerator milliseconds, rounded up.
    const int64_t duration =
        (1000 * firstReel * rate.denominator + rate.numerator - 1) / rate.numerator;
    const int64_t placed = (2 * duration * ticksPerSecond + 1000) / 2000 + late;
    for (const int64_t start : framesAt(rate, ticksPerSecond, secondReel)) {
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

struct Case {
    std::string name;
    std::vector<int64_t> starts;
    int64_t ticksPerSecond = 90000;
    // The rate found, and whether every frame keeps it; none where no rate has most frames.
    std::optional<FrameRate> rate;
    bool keeps = true;
    int64_t runs = 1;
};

} // namespace

// The rate of a movie and whether it keeps it, from where its frames start: a start may lie off
// its line only by what a clock it went through cannot hold (a tick, a millisecond), and a reel
// joined on a movie header's millisecond clock begins the grid anew.
TEST(FrameGrid, FramesKeepTheirRateUpToWhatTheClocksTheyWentThroughCannotHold) {
    const FrameRate& fps23_976 = FrameRate::fps23_976();
    const FrameRate& fps24 = FrameRate::fps24();
    const FrameRate& fps25 = FrameRate::fps25();
    const FrameRate& fps30 = FrameRate::fps30();
    const std::vector<Case> cases = {
        // 3753.75 ticks a frame: starts up to half a tick off their lines.
        {"23.976 on 90 kHz", framesAt(fps23_976, 90000, 120), 90000, fps23_976},
        // Steps of 41 and 42 ms, the shortest one 24.39 fps.
        {"24 through Matroska on 16 kHz", throughMatroska(fps24, 240, 16000), 16000, fps24},
        {"23.976 through Matroska on 600 Hz", throughMatroska(fps23_976, 120, 600), 600, fps23_976},
        // Twelve frames of 30 or 60 fps: 29.97 and 59.94 explain them too, only less closely.
        {"12 frames of 30 through Matroska", throughMatroska(fps30, 12, 16000), 16000, fps30},
        {"12 frames of 60 through Matroska", throughMatroska(FrameRate::fps60(), 12, 16000), 16000,
         FrameRate::fps60()},
        // Steps of 10 ticks (60 fps) and one of 11 every hundred.
        {"59.94 on 600 Hz", framesAt(FrameRate::fps59_94(), 600, 150), 600, FrameRate::fps59_94()},
        // FFmpeg's own clocks hold the period (512 ticks); the second reel starts 4 and 10 ticks
        // late.
        {"reels joined at 24 on 12288 Hz", joined(fps24, 12288, 31, 30), 12288, fps24, true, 2},
        {"reels joined at 30 on 15360 Hz", joined(fps30, 15360, 121, 120), 15360, fps30, true, 2},
        {"reels joined at 23.976 on 90 kHz", joined(fps23_976, 90000, 122, 120), 90000, fps23_976,
         true, 2},
        // The first reel cut at its head half a tick into its clock, as a stream copy cuts.
        {"a cut reel joined at 23.976 on 90 kHz", joined(fps23_976, 90000, 34, 30, 0, -0.5), 90000,
         fps23_976, true, 2},
        // Two ticks off the millisecond: no clock's rounding puts the reel there.
        {"reels joined two ticks off the millisecond", joined(fps24, 12288, 31, 30, 2), 12288,
         fps24, false},
        // The clock holds every place: a frame a tick off it is late.
        {"25 on 1 kHz, a frame a tick late", with(framesAt(fps25, 1000, 75), 37, 1), 1000, fps25,
         false},
        {"30 on 600 Hz, a frame a tick late", with(framesAt(fps30, 600, 90), 45, 1), 600, fps30,
         false},
        {"30 on 600 Hz, a frame two ticks late", with(framesAt(fps30, 600, 90), 45, 2), 600, fps30,
         false},
        {"24 on 12288 Hz, a frame a tick late", with(framesAt(fps24, 12288, 36), 18, 1), 12288,
         fps24, false},
        {"23.976 on 90 kHz, a frame a tick off its whole-tick place",
         with(framesAt(fps23_976, 90000, 60), 24, 1), 90000, fps23_976, false},
        {"24 on 90 kHz, a frame a third late", with(framesAt(fps24, 90000, 36), 18, 1250), 90000,
         fps24, false},
        {"23.976 on 90 kHz, a frame dropped", without(framesAt(fps23_976, 90000, 120), 50), 90000,
         fps23_976, false},
        // Not 50 fps, whose grid holds every frame but with a gap between each two.
        {"25 on 90 kHz", framesAt(fps25, 90000, 100), 90000, fps25},
        // A phone's clock: 30 fps on 90 kHz, starts up to 160 ticks late.
        {"jittered",
         [] {
             std::vector<int64_t> starts;
             for (int64_t k = 0; k < 150; ++k) {
                 starts.push_back(3000 * k + k * 7 % 5 * 40);
             }
             return starts;
         }(),
         90000, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<FrameGrid::Fit> best =
            FrameGrid::bestFit(c.starts, 1, c.ticksPerSecond);
        ASSERT_EQ(best.has_value(), c.rate.has_value());
        if (!best) {
            continue;
        }
        EXPECT_EQ(best->rate.shortName().toStdString(), c.rate->shortName().toStdString());
        EXPECT_EQ(best->keepsTheRate(), c.keeps);
        if (c.keeps) {
            EXPECT_EQ(best->runs, c.runs);
        }
        // In any order, the same.
        std::vector<int64_t> reversed(c.starts.rbegin(), c.starts.rend());
        EXPECT_EQ(FrameGrid::fit(reversed, 1, c.ticksPerSecond, best->rate).keepsTheRate(),
                  c.keeps);
    }
}

// Starts and clocks at the edges of their types, as a crafted file may state them: nothing wraps
// (run under the undefined-behaviour sanitizer), and nothing keeps a rate.
TEST(FrameGrid, StartsAndClocksAtTheEdgesOfTheirTypesKeepNoRate) {
    constexpr int64_t most = std::numeric_limits<int64_t>::max();
    constexpr int64_t least = std::numeric_limits<int64_t>::min();
    constexpr int64_t most32 = std::numeric_limits<int32_t>::max();
    const std::vector<std::vector<int64_t>> starts = {
        {least, 0, most},
        {most - 2, most - 1, most},
        {least, least + 1, least + 2},
        {-(int64_t{1} << 62), 0, int64_t{1} << 62},
        {0, 1, 2, 3, 4, 5},
    };
    for (const auto& frames : starts) {
        for (const auto& [numerator, denominator] : std::vector<std::pair<int64_t, int64_t>>{
                 {1, 1}, {1, most32}, {most32, 1}, {most32, most32}, {1, most}, {0, 0}}) {
            for (const FrameRate& rate : FrameRate::knownRates()) {
                const FrameGrid::Fit fit = FrameGrid::fit(frames, numerator, denominator, rate);
                EXPECT_LE(fit.framesOff, fit.frames);
            }
            const auto best = FrameGrid::bestFit(frames, numerator, denominator);
            EXPECT_TRUE(!best || !best->keepsTheRate() || frames.size() == 6);
        }
    }
    // A rate of no movie, its parts at the edge of their type.
    const FrameGrid::Fit odd =
        FrameGrid::fit({0, 1, 2}, 1, 90000, FrameRate{std::numeric_limits<int32_t>::max(), 1, 30});
    EXPECT_FALSE(odd.keepsTheRate());
}
