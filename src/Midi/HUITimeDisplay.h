#pragma once

#include "Midi/HUITimeDisplayDecoder.h"
#include "Timecode/SMPTETimecode.h"

#include <QString>
#include <cstdint>
#include <optional>

// One whole time display the DAW sent, with the host time of the packet that completed it. The
// digits are what the DAW shows (letters of hexadecimal digits as sent); read in the HUI digit
// layout they are a timecode at the rate of the timeline that follows the DAW.
struct HUITimeDisplay {
    // Every slot known.
    HUITimeDisplayDecoder::Digits digits{};
    uint64_t hostTimeNanoseconds = 0;

    // None where a digit is a letter, or where the fields are no timecode at the rate (frames
    // beyond it): the DAW's text is then shown but not followed.
    std::optional<SMPTETimecode> timecodeAt(const FrameRate& rate) const;
    // "HH:MM:SS:FF" as shown.
    QString text() const { return HUITimeDisplayDecoder::text(digits); }

    bool operator==(const HUITimeDisplay&) const = default;
};
