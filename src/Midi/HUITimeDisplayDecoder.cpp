#include "Midi/HUITimeDisplayDecoder.h"

#include <algorithm>

namespace {

// F0, the HUI SysEx header 00 00 66 05 00, and the time-display command 11.
constexpr std::array<uint8_t, 7> kTimeDisplayHeader = {0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x11};
constexpr std::size_t kDigitSlots = 8;

} // namespace

std::optional<QString> HUITimeDisplayDecoder::ingest(std::span<const uint8_t> message) {
    if (message.size() < kTimeDisplayHeader.size() + 2) {
        return std::nullopt;
    }
    if (!std::equal(kTimeDisplayHeader.begin(), kTimeDisplayHeader.end(), message.begin()) ||
        message.back() != 0xF7) {
        return std::nullopt;
    }
    const auto digitBytes =
        message.subspan(kTimeDisplayHeader.size(), message.size() - kTimeDisplayHeader.size() - 1);
    if (digitBytes.size() > kDigitSlots) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < digitBytes.size(); ++i) {
        const uint8_t byte = digitBytes[i];
        if (byte > 0x1F) {
            // Digits before this one keep their new values.
            return std::nullopt;
        }
        // Bit 10 is the display's decimal point, not part of the digit.
        static constexpr char kHexDigits[] = "0123456789ABCDEF";
        m_digits[i] = kHexDigits[byte & 0x0F];
    }
    if (std::any_of(m_digits.begin(), m_digits.end(), [](const auto& d) { return !d; })) {
        return std::nullopt;
    }
    const char text[] = {*m_digits[7], *m_digits[6], ':', *m_digits[5], *m_digits[4], ':',
                         *m_digits[3], *m_digits[2], ':', *m_digits[1], *m_digits[0]};
    return QString::fromLatin1(text, sizeof(text));
}
