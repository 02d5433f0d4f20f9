/*
 * Checks HUI time-display SysEx messages and writes their digits into slots that persist from one
 * message to the next. update() does that work and reports whether the display is whole; ingest()
 * makes the text only when it does, so other messages yield nothing even after the display is
 * complete.
 */
#include "Midi/HUITimeDisplayDecoder.h"

#include <algorithm>

namespace {

// F0, the HUI SysEx header 00 00 66 05 00, and the time-display command 11.
constexpr std::array<uint8_t, 7> kTimeDisplayHeader = {0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x11};
constexpr std::size_t kDigitSlots = 8;

} // namespace

std::optional<QString> HUITimeDisplayDecoder::ingest(std::span<const uint8_t> message) {
    if (!update(message)) {
        return std::nullopt;
    }
    return text();
}

bool HUITimeDisplayDecoder::update(std::span<const uint8_t> message) {
    // Seven header bytes, one digit and F7 make nine; the check also keeps the comparison and
    // back() inside the message.
    if (message.size() < kTimeDisplayHeader.size() + 2) {
        return false;
    }
    if (!std::equal(kTimeDisplayHeader.begin(), kTimeDisplayHeader.end(), message.begin()) ||
        message.back() != 0xF7) {
        return false;
    }
    const auto digitBytes =
        message.subspan(kTimeDisplayHeader.size(), message.size() - kTimeDisplayHeader.size() - 1);
    if (digitBytes.size() > kDigitSlots) {
        return false;
    }
    for (std::size_t i = 0; i < digitBytes.size(); ++i) {
        const uint8_t byte = digitBytes[i];
        if (byte > 0x1F) {
            // Digits before this one keep their new values.
            return false;
        }
        // Bit 10 is the display's decimal point, not part of the digit.
        static constexpr char kHexDigits[] = "0123456789ABCDEF";
        // Byte 0x15 becomes '5'. A zero digit is stored as the character '0', distinct from the 0
        // of an unknown slot.
        m_digits[i] = kHexDigits[byte & 0x0F];
    }
    return isComplete(m_digits);
}

bool HUITimeDisplayDecoder::isComplete(const Digits& digits) {
    return std::none_of(digits.begin(), digits.end(), [](char d) { return d == 0; });
}

std::optional<QString> HUITimeDisplayDecoder::text() const {
    if (!isComplete(m_digits)) {
        return std::nullopt;
    }
    return text(m_digits);
}

QString HUITimeDisplayDecoder::text(const Digits& digits) {
    const char text[] = {digits[7], digits[6], ':', digits[5], digits[4], ':',
                         digits[3], digits[2], ':', digits[1], digits[0]};
    return QString::fromLatin1(text, sizeof(text));
}

void HUITimeDisplayDecoder::Snapshot::addCompleted(const Digits& display) {
    // When full, the oldest display is shifted out and the count drops by one, so the store below
    // lands in the last element.
    if (completedCount == completed.size()) {
        std::shift_left(completed.begin(), completed.end(), 1);
        --completedCount;
    }
    completed[completedCount++] = display;
}
