#include "Platform/Movie/FrameGridIndex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Frames = std::vector<FrameGridIndex::IndexedFrame>;
using Rate = FrameGridIndex::Rate;

// Frame k's place at `rate` on a clock of `ticksPerSecond`, rounded to the nearest tick (halves
// away from zero, as FFmpeg's muxers round).
int64_t placeOf(int64_t k, Rate rate, int64_t ticksPerSecond) {
    return std::llround(static_cast<double>(k) * static_cast<double>(ticksPerSecond) *
                        static_cast<double>(rate.denominator) /
                        static_cast<double>(rate.numerator));
}

// Decode times as an encoder with two B-frames and a muxer give them: the presentation times in
// order, moved back by two frames' rounded length.
Frames movedBackByTwoFrames(const std::vector<int64_t>& presentation, int64_t twoFrames) {
    Frames frames;
    for (const int64_t start : presentation) {
        frames.push_back({start - twoFrames, 0});
    }
    return frames;
}

struct Case {
    std::string name;
    Frames frames;
    int64_t ticksPerSecond = 90000;
    int64_t presentationDelay = 0;
    int reorderDepth = 2;
    Rate guessed;
    // The frames that must start off the grid; every other frame starts on it.
    std::function<bool(int64_t frame)> offGrid;
    bool everyFrameOnGrid = true;
    bool constant = true;
    // Whether some two frames start one period apart on the grid.
    bool hasRate = true;
};

} // namespace

// Frame by frame: where a start lies against its line, up to the rounding of the clocks it went
// through, decides for that frame and the frames the codec reorders with it, and nothing else.
TEST(FrameGridIndex, EachFrameIsOnTheGridWhereTheRoundingItsStartWentThroughExplainsIt) {
    const Rate fps23_976{24000, 1001};
    const Rate fps24{24, 1};
    const Rate fps25{25, 1};
    std::vector<Case> cases;
    const auto none = [](int64_t) { return false; };

    {
        // A recording remuxed from Matroska to MP4: starts rounded to the millisecond on a 16 kHz
        // clock (0, 672, 1328, 2000 …); the muxer takes each decode time from the frame two
        // before, and makes up the first two (656 and 677 ticks apart).
        std::vector<int64_t> presentation;
        for (int64_t k = 0; k < 240; ++k) {
            presentation.push_back(16 * placeOf(k, fps24, 1000));
        }
        Frames frames{{-1333, 0}, {-677, 0}};
        for (size_t k = 0; k + 2 < presentation.size(); ++k) {
            frames.push_back({presentation[k], 0});
        }
        cases.push_back({"remuxed from Matroska", frames, 16000, 1333, 2, fps24, none});
    }
    // Two 23.976 reels of 121 and 120 frames joined by the concat demuxer: the second starts at
    // the first's duration rounded up to the millisecond, 5047 ms = 454 230 ticks, 26.25 ticks
    // after its line. Placed a tick later still, the shift lies on no millisecond: nothing
    // explains it.
    for (const int64_t joinStart : {int64_t{454230}, int64_t{454231}}) {
        std::vector<int64_t> presentation;
        for (int64_t k = 0; k < 121; ++k) {
            presentation.push_back(placeOf(k, fps23_976, 90000));
        }
        for (int64_t k = 0; k < 120; ++k) {
            presentation.push_back(joinStart + placeOf(k, fps23_976, 90000));
        }
        const bool onTheMillisecond = joinStart == 454230;
        cases.push_back(
            {onTheMillisecond ? "reels joined on the millisecond"
                              : "reels joined a tick off the millisecond",
             movedBackByTwoFrames(presentation, 7508), 90000, 7508, 2, fps23_976,
             onTheMillisecond ? none : std::function([](int64_t k) { return k >= 121; }),
             onTheMillisecond, onTheMillisecond});
    }
    {
        // A variable rate: frame 60 lasts 1020 ticks of 1/24000 s, and every later frame starts
        // 20 ticks late, on a clock that holds the period exactly.
        Frames frames;
        for (int64_t k = 0; k < 120; ++k) {
            frames.push_back({1000 * k + (k > 60 ? 20 : 0), 0});
        }
        cases.push_back({"a frame longer than the rest", frames, 24000, 0, 0, fps24,
                         [](int64_t k) { return k >= 61; }, false, false});
    }
    {
        // One frame 20 ticks late among 23.976 frames on a 90 kHz clock: only it is off.
        std::vector<int64_t> presentation;
        for (int64_t k = 0; k < 120; ++k) {
            presentation.push_back(placeOf(k, fps23_976, 90000) + (k == 50 ? 20 : 0));
        }
        cases.push_back({"one odd start", movedBackByTwoFrames(presentation, 7508), 90000, 7508, 2,
                         fps23_976, [](int64_t k) { return k == 50; }, false, false});
    }
    {
        // 25 fps on a 16 kHz clock, one start a millisecond late: a millisecond holds the period
        // (40 ms), so no rounding to it put the frame there.
        Frames frames;
        for (int64_t k = 0; k < 100; ++k) {
            frames.push_back({640 * k + (k == 30 ? 16 : 0), 0});
        }
        cases.push_back({"25 fps a millisecond off", frames, 16000, 0, 0, fps25,
                         [](int64_t k) { return k == 30; }, false, false});
    }
    {
        // A phone's clock: 30 fps on 90 kHz, starts up to 160 ticks late.
        Frames frames;
        for (int64_t k = 0; k < 150; ++k) {
            frames.push_back({3000 * k + k * 7 % 5 * 40, 0});
        }
        cases.push_back({"jittered", frames, 90000, 0, 2, Rate{30, 1},
                         [](int64_t k) { return k * 7 % 5 != 0; }, false, false, false});
    }
    {
        // Frame 50 never recorded: the rest on the grid, with a gap.
        std::vector<int64_t> presentation;
        for (int64_t k = 0; k < 120; ++k) {
            if (k != 50) {
                presentation.push_back(placeOf(k, fps23_976, 90000));
            }
        }
        cases.push_back({"a frame dropped", movedBackByTwoFrames(presentation, 7508), 90000, 7508,
                         2, fps23_976, none, true, false});
    }
    {
        // Frames 1 and 2 in the index but cut by the edit list: not frames the movie lost.
        Frames frames;
        for (int64_t k = 0; k < 120; ++k) {
            if (k != 1 && k != 2) {
                frames.push_back({placeOf(k, fps23_976, 90000), k == 3 ? 2 : 0});
            }
        }
        cases.push_back({"two frames left out by an edit", frames, 90000, 0, 2, fps23_976, none});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameGridIndex index = FrameGridIndex::ofFrames(
            c.frames, 1, c.ticksPerSecond, c.presentationDelay, c.reorderDepth, c.guessed);
        EXPECT_EQ(index.rate(), c.hasRate ? std::optional(c.guessed) : std::nullopt);
        int wrong = 0;
        for (int64_t k = 0; k < static_cast<int64_t>(c.frames.size()); ++k) {
            // A frame is off where it, or one the codec may reorder with it, starts off its line.
            bool off = false;
            for (int64_t near = k - std::max(1, c.reorderDepth);
                 near <= k + std::max(1, c.reorderDepth); ++near) {
                off = off || (near >= 0 && c.offGrid(near));
            }
            if (index.startsOnGrid(k) == off && ++wrong <= 3) {
                ADD_FAILURE() << "frame " << k << (off ? " is on the grid" : " is off the grid");
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(index.rateOfEveryFrame(),
                  c.everyFrameOnGrid ? std::optional(c.guessed) : std::nullopt);
        EXPECT_EQ(index.constantRate(), c.constant ? std::optional(c.guessed) : std::nullopt);
    }
}
