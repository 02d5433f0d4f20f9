/*
 * These tests pin down how timecode text turns into an absolute frame count and back, which error
 * a bad input yields, and how values at different rates compare. Most of them go through a small
 * parsing helper, while the error tests read the parse result directly. Later tests work on plain
 * text instead of parsed values: masking typed input, stepping one group and replacing one group.
 * Tables of cases carry most of the rules, so a change in behaviour shows up as one named row.
 */
#include "Timecode/SMPTETimecode.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

using Kind = SMPTETimecode::ParseError::Kind;
// Runs at the same speed as 29.97 with base 30, but counts in drop-frame mode, so it triggers the
// refusal of that mode where the digits themselves are fine.
const FrameRate dropRate{30000, 1001, 30, FrameRate::CountingMode::dropFrame};

// Parses text that the test expects to be valid. A failure is recorded with the text, and a
// default timecode is returned, so the calling test runs on instead of reading a value that is not
// there.
SMPTETimecode tc(const char* text, const FrameRate& rate) {
    auto parsed = SMPTETimecode::parse(QString::fromUtf8(text), rate);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(SMPTETimecode{});
}

} // namespace

TEST(SMPTETimecode, ParsesToAbsoluteFrames) {
    // One hour is 3600 s × 25 frames = 90000.
    EXPECT_EQ(tc("01:00:00:00", FrameRate::fps25()).absoluteFrames(), 90000);
    // 1 × 25 + 24 = 49; frame numbers start at 0, so 24 is the last one in a second at 25 fps.
    EXPECT_EQ(tc("00:00:01:24", FrameRate::fps25()).absoluteFrames(), 49);
    // Counting uses the whole-number base 30 and not the true speed of 29.97, hence 108000 frames
    // for one hour of timecode.
    EXPECT_EQ(tc("01:00:00:00", FrameRate::fps29_97()).absoluteFrames(), 3600 * 30);
}

// Several rows break more than one rule, and the expected kind fixes which check comes first.
// "xx;yy" is no timecode at all but reports drop-frame, so the semicolon is noticed before the
// format. "01:60:00:00" at the drop-frame rate reports the minutes, so group ranges are checked
// before the counting mode of the rate.
TEST(SMPTETimecode, ParseErrorsInTheirOrder) {
    struct Case {
        const char* text;
        const FrameRate* rate;
        Kind kind;
        // Highest allowed frame number, which is the base minus 1: 24 at base 25, 29 at base 30.
        // The other kinds in the table carry 0.
        int64_t maximum;
    };
    const Case cases[] = {
        {"00:00:00:25", &FrameRate::fps25(), Kind::invalidFrames, 24},
        {"00:00:00:30", &FrameRate::fps29_97(), Kind::invalidFrames, 29},
        {"00:60:00:00", &FrameRate::fps25(), Kind::invalidMinutes, 0},
        {"00:00:60:00", &FrameRate::fps25(), Kind::invalidSeconds, 0},
        {"1:00:00:00", &FrameRate::fps25(), Kind::invalidFormat, 0},
        {"01:00:00", &FrameRate::fps25(), Kind::invalidFormat, 0},
        {"01:00:00:00:00", &FrameRate::fps25(), Kind::invalidFormat, 0},
        {"01::00:00", &FrameRate::fps25(), Kind::invalidFormat, 0},
        {"01:00:00:0a", &FrameRate::fps25(), Kind::invalidFormat, 0},
        {" 01:00:00:00", &FrameRate::fps25(), Kind::invalidFormat, 0},
        {"01:00:00:0\uFF11", &FrameRate::fps25(), Kind::invalidFormat, 0}, // full-width digit
        {"01;00;00;00", &FrameRate::fps25(), Kind::dropFrameUnsupported, 0},
        {"xx;yy", &FrameRate::fps25(), Kind::dropFrameUnsupported, 0},
        {"01:00:00:00", &dropRate, Kind::dropFrameUnsupported, 0},
        {"01:60:00:00", &dropRate, Kind::invalidMinutes, 0},
    };
    for (const auto& c : cases) {
        const auto parsed = SMPTETimecode::parse(QString::fromUtf8(c.text), *c.rate);
        // Stops the test here, because reading the error of a successful parse would be invalid.
        ASSERT_FALSE(parsed.has_value()) << c.text;
        // Compares kind and maximum together, so a stray maximum on another kind of error fails as
        // well.
        EXPECT_EQ(parsed.error(), (SMPTETimecode::ParseError{c.kind, c.maximum})) << c.text;
    }
}

TEST(SMPTETimecode, ErrorTexts) {
    // The 24 in the sentence comes from the maximum held by the error, so the text follows the
    // rate that was passed to the parser.
    EXPECT_EQ(SMPTETimecode::parse("00:00:00:25", FrameRate::fps25()).error().errorDescription(),
              "Frames must be between 00 and 24.");
    EXPECT_EQ(SMPTETimecode::parse("0:0", FrameRate::fps25()).error().errorDescription(),
              "Use HH:MM:SS:FF.");
    EXPECT_EQ(SMPTETimecode::parse("00;00", FrameRate::fps25()).error().errorDescription(),
              "Drop-frame timecode is not supported in Stage 2.");
}

TEST(SMPTETimecode, BuildsFromAbsoluteFramesWithinHundredHours) {
    // 100 × 3600 × 25 = 9,000,000 is the first count that no longer fits two hour digits. The
    // frame before it, 8,999,999, is 99:59:59:24.
    const int64_t hundredHours = 100LL * 3600 * 25;
    // A negative count is reported as a format error, whereas a count that is too large is
    // reported against the hours.
    EXPECT_EQ(SMPTETimecode::fromAbsoluteFrames(-1, FrameRate::fps25()).error().kind,
              Kind::invalidFormat);
    EXPECT_EQ(SMPTETimecode::fromAbsoluteFrames(0, FrameRate::fps25())->description(),
              "00:00:00:00");
    EXPECT_EQ(
        SMPTETimecode::fromAbsoluteFrames(hundredHours - 1, FrameRate::fps25())->description(),
        "99:59:59:24");
    EXPECT_EQ(SMPTETimecode::fromAbsoluteFrames(hundredHours, FrameRate::fps25()).error().kind,
              Kind::invalidHours);
    // Ten frames would be in range, so the counting mode alone causes this refusal.
    EXPECT_EQ(SMPTETimecode::fromAbsoluteFrames(10, dropRate).error().kind,
              Kind::dropFrameUnsupported);
    // A damaged base cannot count frames and must not divide by zero.
    const FrameRate noBase{25, 1, 0, FrameRate::CountingMode::nonDropFrame};
    EXPECT_FALSE(SMPTETimecode::fromAbsoluteFrames(10, noBase).has_value());
}

TEST(SMPTETimecode, DescriptionRoundTripsAtEveryKnownRate) {
    for (const FrameRate& rate : FrameRate::knownRates()) {
        // The frames sit at the edges where a group rolls over: the first two, the last of the
        // first second, 23:59:59:07 and the last before 100 hours. At base 25 the fourth is 86399
        // × 25 + 7 = 2159982.
        for (int64_t frame :
             {int64_t{0}, int64_t{1}, int64_t{rate.timecodeBase} - 1,
              int64_t{86399} * rate.timecodeBase + 7, int64_t{360000} * rate.timecodeBase - 1}) {
            const auto timecode = SMPTETimecode::fromAbsoluteFrames(frame, rate);
            ASSERT_TRUE(timecode.has_value());
            EXPECT_EQ(timecode->absoluteFrames(), frame);
            // Both sides are results that hold either a timecode or an error, so a failed parse
            // shows up as inequality and needs no check of its own.
            EXPECT_EQ(SMPTETimecode::parse(timecode->description(), rate), timecode);
        }
    }
}

TEST(SMPTETimecode, OrdersByRealTimeAcrossRates) {
    // 00:59:56:10 at 23.976 is 86314 frames × 1001/24000 s = 3600.013 s > 3600 s.
    EXPECT_GT(tc("00:59:56:10", FrameRate::fps23_976()), tc("01:00:00:00", FrameRate::fps25()));
    const auto at24 = tc("01:00:00:00", FrameRate::fps24());
    const auto at25 = tc("01:00:00:00", FrameRate::fps25());
    EXPECT_FALSE(at24 < at25);
    EXPECT_FALSE(at25 < at24);
    // Both one-sided comparisons hold for equal instants although the values are not equal. Code
    // that takes "neither is less" to mean "equal" would merge timecodes of different rates.
    EXPECT_TRUE(at24 <= at25 && at24 >= at25);
    EXPECT_NE(at24, at25);
}

TEST(SMPTETimecode, HashesLikeEqualityAndServesAsASetKey) {
    const std::hash<SMPTETimecode> hash;
    const auto parsed = tc("01:00:00:12", FrameRate::fps25());
    // 1 h at 25 fps is 90000 frames.
    const auto built = SMPTETimecode::fromAbsoluteFrames(90012, FrameRate::fps25());
    ASSERT_TRUE(built.has_value());
    ASSERT_EQ(parsed, *built);
    // Equal values must hash alike, whichever way they were made; a set lookup would otherwise
    // miss them.
    EXPECT_EQ(hash(parsed), hash(*built));

    // The same instant at another rate, and the same rate written as 50/2, are other keys.
    const FrameRate unreduced{50, 2, 25, FrameRate::CountingMode::nonDropFrame};
    // Four values give three keys: the parsed and the built timecode are equal and collapse into
    // one. Frame 24 at 50 fps is 0.48 s, the same instant as frame 12 at 25 fps, yet it stays
    // separate because the rate is part of equality.
    const std::unordered_set<SMPTETimecode> keys{
        parsed, *built, tc("01:00:00:24", FrameRate::fps50()), tc("01:00:00:12", unreduced)};
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_TRUE(keys.contains(tc("01:00:00:12", FrameRate::fps25())));
    EXPECT_TRUE(keys.contains(tc("01:00:00:12", unreduced)));
    EXPECT_FALSE(keys.contains(tc("01:00:00:13", FrameRate::fps25())));
}

// Masking keeps the ASCII digits, drops everything else including separators, then puts a colon
// between pairs. At most eight digits survive, so "0102030405" loses its final 05, and an
// unfinished last pair stays a single digit, as in "12:3".
TEST(SMPTETimecode, MaskedInput) {
    const std::pair<const char*, const char*> cases[] = {
        {"1a2b3", "12:3"},    {"0102030405", "01:02:03:04"},  {"", ""},
        {"abc", ""},          {"01;00;00;00", "01:00:00:00"}, {"1234567", "12:34:56:7"},
        {"\uFF11\uFF12", ""}, // full-width digits are not digits here
    };
    for (const auto& [input, masked] : cases) {
        EXPECT_EQ(SMPTETimecode::maskedInput(QString::fromUtf8(input)), masked) << input;
    }
}

// Groups are numbered 0 to 3 from hours to frames, with moduli 100, 60, 60 and the frame base.
// Seconds 59 + 1 become 00 while the minutes stay 59. The result must not be negative: -125 leaves
// -5 after division by 60 in C++, which has to become 55. A group number of 4 or an incomplete
// text yields no value.
TEST(SMPTETimecode, GroupAdjustmentWrapsWithoutCarry) {
    struct Case {
        const char* text;
        int group;
        int64_t delta;
        int base;
        std::optional<QString> result;
    };
    const Case cases[] = {
        {"00:59:59:24", 2, 1, 25, "00:59:00:24"},
        {"00:00:00:00", 3, -1, 25, "00:00:00:24"},
        {"99:00:00:00", 0, 1, 25, "00:00:00:00"},
        {"00:00:00:00", 1, 125, 25, "00:05:00:00"},
        {"00:00:00:00", 1, -125, 25, "00:55:00:00"},
        {"00:00:00:05", 3, 1, 0, "00:00:00:00"}, // frame base below 1 gives modulus 1
        {"00:00:00:00", 4, 1, 25, std::nullopt},
        {"1234567", 0, 1, 25, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SMPTETimecode::adjustedGroup(QString::fromUtf8(c.text), c.group, c.delta, c.base),
                  c.result)
            << c.text << " group " << c.group;
    }
}

// Unlike stepping a group, replacing one accepts seven digits and returns the text regrouped, so
// "1234567" becomes "05:34:56:7"; six digits are refused. Values outside the range of the group
// are refused and not wrapped: with base 25, frame 24 is accepted and 25 is not.
TEST(SMPTETimecode, GroupReplacement) {
    struct Case {
        const char* text;
        int group;
        int64_t value;
        // When true, the groups after the replaced one go to 00, as in 01:02:03:04 with minutes 30
        // giving 01:30:00:00. Groups before it stay, and for the frames group there is nothing
        // left to clear.
        bool reset;
        std::optional<QString> result;
    };
    const Case cases[] = {
        {"1234567", 0, 5, false, "05:34:56:7"},      {"01:02:03:04", 1, 30, true, "01:30:00:00"},
        {"01:02:03:04", 3, 25, false, std::nullopt}, {"01:02:03:04", 3, 24, true, "01:02:03:24"},
        {"01:02:03:04", 2, -1, false, std::nullopt}, {"01:02:03:04", 1, 60, false, std::nullopt},
        {"123456", 0, 1, false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            SMPTETimecode::replacingGroup(QString::fromUtf8(c.text), c.group, c.value, 25, c.reset),
            c.result)
            << c.text;
    }
}
