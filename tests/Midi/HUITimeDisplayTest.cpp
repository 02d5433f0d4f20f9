#include "Midi/HUITimeDisplay.h"
#include "Midi/HUIPacketReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The display a reader completes from one whole time-display message of "HHMMSSFF" (digits as
// HUI sends them: 0–15, rightmost first), with a packet time.
HUITimeDisplay displayOf(const std::vector<uint8_t>& digitsRightmostFirst, uint64_t hostTime) {
    std::vector<uint8_t> message{0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x11};
    message.insert(message.end(), digitsRightmostFirst.begin(), digitsRightmostFirst.end());
    message.push_back(0xF7);
    HUIPacketReader reader;
    const HUIPacketReader::Reading reading = reader.read(message);
    EXPECT_EQ(reading.display.completedDisplays().size(), 1U);
    return HUITimeDisplay{reading.display.completedDisplays().front(), hostTime};
}

// The digit layout is read in the MIDI floor: the hour tens are the last digit sent, the frame
// units the first. What is no timecode at the rate is shown but gives none.
TEST(HUITimeDisplayTest, TheDigitsReadAsATimecodeAtTheTimelinesRate) {
    struct Case {
        const char* name;
        std::vector<uint8_t> digits;
        FrameRate rate;
        const char* text;
        std::optional<const char*> timecode;
    };
    const Case cases[] = {
        {"one of each field",
         {4, 0, 3, 0, 2, 0, 1, 0},
         FrameRate::fps25(),
         "01:02:03:04",
         "01:02:03:04"},
        {"tens of every field",
         {3, 2, 9, 5, 9, 5, 3, 2},
         FrameRate::fps24(),
         "23:59:59:23",
         "23:59:59:23"},
        {"frames beyond the rate",
         {9, 2, 0, 0, 0, 0, 0, 1},
         FrameRate::fps25(),
         "10:00:00:29",
         std::nullopt},
        {"the same frames at 30",
         {9, 2, 0, 0, 0, 0, 0, 1},
         FrameRate::fps30(),
         "10:00:00:29",
         "10:00:00:29"},
        // 0x0A is sent as the letter A: shown as it came, no timecode.
        {"a letter", {0x0A, 0, 0, 0, 0, 0, 1, 0}, FrameRate::fps25(), "01:00:00:0A", std::nullopt},
        {"the decimal point bit",
         {0x14, 0, 0, 0, 0, 0, 1, 0},
         FrameRate::fps25(),
         "01:00:00:04",
         "01:00:00:04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HUITimeDisplay display = displayOf(c.digits, 7'000);
        EXPECT_EQ(display.text(), QString::fromLatin1(c.text));
        EXPECT_EQ(display.hostTimeNanoseconds, 7'000U);
        const std::optional<SMPTETimecode> timecode = display.timecodeAt(c.rate);
        ASSERT_EQ(timecode.has_value(), c.timecode.has_value());
        if (timecode) {
            EXPECT_EQ(timecode->description(), QString::fromLatin1(*c.timecode));
            EXPECT_EQ(timecode->frameRate, c.rate);
        }
    }
}

} // namespace
