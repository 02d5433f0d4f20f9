/*
 * Pairs the display's digits into four fields and checks them as a timecode.
 */
#include "Midi/HUITimeDisplay.h"

#include <algorithm>

std::optional<SMPTETimecode> HUITimeDisplay::timecodeAt(const FrameRate& rate) const {
    if (!std::ranges::all_of(digits, [](char digit) { return digit >= '0' && digit <= '9'; })) {
        return std::nullopt;
    }
    // Slot 7 is the hour tens, slot 0 the frame units.
    const auto pair = [this](std::size_t tens) {
        // With '1' in slot 7 and '2' in slot 6, pair(7) gives 1 * 10 + 2 = 12.
        return int64_t{digits[tens] - '0'} * 10 + (digits[tens - 1] - '0');
    };
    const auto timecode = SMPTETimecode::fromFields(pair(7), pair(5), pair(3), pair(1), rate);
    if (!timecode) {
        return std::nullopt;
    }
    return *timecode;
}
