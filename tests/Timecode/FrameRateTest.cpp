/*
 * Checks the arithmetic between times and frames, the lookup of known rates, and their texts and
 * JSON form. Counting frames in a duration rounds up and answers 0 when there is no usable
 * duration, while finding the frame at a time rounds down and answers nullopt. The cases lie on or
 * just beside frame boundaries, where a rounding slip would show, and also cover unusable times,
 * damaged rates and malformed documents.
 */
#include "Timecode/FrameRate.h"
#include "Platform/JsonDecodeError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

namespace {

// The rate is held by address, so it must point to an object that outlives the table, as the named
// rates do.
struct CountCase {
    MediaTime time;
    const FrameRate* rate;
    int64_t frames;
};

} // namespace

// A started frame counts as a whole one: 1/600 s at 25 fps is about 0.04 of a frame and gives 1.
// Zero, negative, non-finite and zero-timescale durations give 0.
TEST(FrameRate, FrameCountIsTheCeilingAndZeroForDegenerateDurations) {
    const CountCase cases[] = {
        {MediaTime(6000, 600), &FrameRate::fps23_976(), 240}, // ceiling of 239.76
        {MediaTime(6000, 600), &FrameRate::fps29_97(), 300},  // ceiling of 299.7
        {MediaTime(6000, 600), &FrameRate::fps25(), 250},
        {MediaTime(1, 600), &FrameRate::fps25(), 1},
        {MediaTime::invalid(), &FrameRate::fps25(), 0},
        {MediaTime::indefinite(), &FrameRate::fps25(), 0},
        {MediaTime::positiveInfinity(), &FrameRate::fps60(), 0},
        {MediaTime(0, 600), &FrameRate::fps24(), 0},
        {MediaTime(-600, 600), &FrameRate::fps50(), 0},
        {MediaTime(600, 0), &FrameRate::fps25(), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.rate->frameCount(c.time), c.frames)
            << c.time.text().toStdString() << " at " << c.rate->description().toStdString();
    }
}

TEST(FrameRate, FrameIndexFloorsTowardsMinusInfinity) {
    // 1001/24000 s is exactly one frame at 24000/1001 fps, and one tick less is still frame 0.
    EXPECT_EQ(FrameRate::fps23_976().frameIndex(MediaTime(1001, 24000)), 1);
    EXPECT_EQ(FrameRate::fps23_976().frameIndex(MediaTime(1000, 24000)), 0);
    // At 25 fps a frame lasts 24 ticks of 1/600 s. Ticks -1 to -24 therefore lie in frame -1, and
    // -25 begins frame -2; truncating towards zero would give 0 for the first.
    EXPECT_EQ(FrameRate::fps25().frameIndex(MediaTime(-1, 600)), -1);
    EXPECT_EQ(FrameRate::fps25().frameIndex(MediaTime(-24, 600)), -1);
    EXPECT_EQ(FrameRate::fps25().frameIndex(MediaTime(-25, 600)), -2);
    EXPECT_EQ(FrameRate::fps25().frameIndex(MediaTime(5, 0)), std::nullopt);
    EXPECT_EQ(FrameRate::fps25().frameIndex(MediaTime::invalid()), std::nullopt);
}

TEST(FrameRate, HugeDurationsDoNotOverflow) {
    // value × numerator exceeds 64 bits; the exact answer still comes out.
    const int64_t big = std::numeric_limits<int64_t>::max() / 2000;
    // The time is exactly big frames long, since 1001 and 60000 cancel against the rate. Floor and
    // ceiling must therefore agree, and an error of a single frame would show.
    EXPECT_EQ(FrameRate::fps59_94().frameIndex(MediaTime(big * 1001, 60000)), big);
    EXPECT_EQ(FrameRate::fps59_94().frameCount(MediaTime(big * 1001, 60000)), big);
}

TEST(FrameRate, DamagedRatesNeverDivideByZero) {
    // These rates are filled in field by field, without make, so each method has to cope with a
    // zero or negative numerator or denominator itself.
    for (const FrameRate rate : {FrameRate{0, 1, 25, FrameRate::CountingMode::nonDropFrame},
                                 FrameRate{25, 0, 25, FrameRate::CountingMode::nonDropFrame},
                                 FrameRate{-25, 1, 25, FrameRate::CountingMode::nonDropFrame},
                                 FrameRate{25, -1, 25, FrameRate::CountingMode::nonDropFrame}}) {
        EXPECT_EQ(rate.frameCount(MediaTime(600, 600)), 0);
        EXPECT_EQ(rate.frameIndex(MediaTime(600, 600)), std::nullopt);
        EXPECT_EQ(rate.fractionalFrames(MediaTime(600, 600)), std::nullopt);
        EXPECT_FALSE(rate.timeOfFrame(10).isValid());
    }
}

TEST(FrameRate, FractionalFramesKeepTheFraction) {
    EXPECT_NEAR(*FrameRate::fps23_976().fractionalFrames(MediaTime(6000, 600)), 239.76023976, 1e-8);
    EXPECT_EQ(FrameRate::fps23_976().fractionalFrames(MediaTime::invalid()), std::nullopt);
}

TEST(FrameRate, ClosestKnownRate) {
    EXPECT_EQ(FrameRate::closestKnown(23.976023976, 0.001), FrameRate::fps23_976());
    EXPECT_EQ(FrameRate::closestKnown(24.0005, 0.001), FrameRate::fps24());
    EXPECT_EQ(FrameRate::closestKnown(23.9, 0.001), std::nullopt);
    // 24.5 is 0.5 away from both 24 and 25, within the tolerance of 1.
    EXPECT_EQ(FrameRate::closestKnown(24.5, 1), FrameRate::fps24()); // tie: earlier wins
    // NaN has no distance to compare, so even a tolerance of 100 finds no rate.
    EXPECT_EQ(FrameRate::closestKnown(std::numeric_limits<double>::quiet_NaN(), 100), std::nullopt);
}

TEST(FrameRate, TextsAndUnreducedRatesFromDocuments) {
    EXPECT_EQ(FrameRate::fps25().description(), "25 fps");
    EXPECT_EQ(FrameRate::fps29_97().description(), "30000/1001 fps");
    EXPECT_EQ(FrameRate::fps23_976().shortName(), "23.976");
    // The short name follows the ratio alone; the odd base of 7 and the drop-frame mode do not
    // change it. A ratio without a familiar name, as in the next check, is written as a fraction.
    EXPECT_EQ((FrameRate{60000, 1001, 7, FrameRate::CountingMode::dropFrame}.shortName()), "59.94");
    EXPECT_EQ((FrameRate{48000, 1001, 48, FrameRate::CountingMode::nonDropFrame}.shortName()),
              "48000/1001");
    EXPECT_EQ(FrameRate::make(48, 2, 24, FrameRate::CountingMode::nonDropFrame),
              FrameRate::fps24());

    const auto decoded =
        nlohmann::json::parse(R"({"numerator":48,"denominator":2,"timecodeBase":24,)"
                              R"("countingMode":"nonDropFrame","extra":true})")
            .get<FrameRate>();
    // Decoding keeps 48/2 as written, whereas make reduces it to 24/1. Equality compares the
    // stored numbers, so the two differ although they mean the same speed.
    EXPECT_NE(decoded, FrameRate::fps24());
    EXPECT_EQ(decoded.description(), "48/2 fps");
    EXPECT_EQ(decoded.shortName(), "48/2");
    EXPECT_EQ(nlohmann::json(FrameRate::fps29_97()).get<FrameRate>(), FrameRate::fps29_97());
}

TEST(FrameRate, StrictDecodingRefusesIncompleteRates) {
    // Each document has one defect: a missing base, an unknown mode, a missing mode, a numerator
    // of 2 to the power 32, a numerator given as text, and an array in place of an object.
    const char* documents[] = {
        R"({"numerator":25,"denominator":1,"countingMode":"nonDropFrame"})",
        R"({"numerator":25,"denominator":1,"timecodeBase":25,"countingMode":"drop"})",
        R"({"numerator":25,"denominator":1,"timecodeBase":25})",
        R"({"numerator":4294967296,"denominator":1,"timecodeBase":25,"countingMode":"dropFrame"})",
        R"({"numerator":"25","denominator":1,"timecodeBase":25,"countingMode":"dropFrame"})",
        R"([25,1,25])",
    };
    for (const char* document : documents) {
        // The type matters: a failure must arrive as JsonDecodeError, not as an exception of the
        // JSON library.
        EXPECT_THROW(nlohmann::json::parse(document).get<FrameRate>(), JsonDecodeError) << document;
    }
}
