/*
 * Sorts each parsed message into a ping or a display update; parser and display persist between
 * calls.
 */
#include "Midi/HUIPacketReader.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<uint8_t, 3> pingMessage = {0x90, 0x00, 0x00};

} // namespace

HUIPacketReader::Reading HUIPacketReader::read(std::span<const uint8_t> bytes) {
    Reading reading;
    m_parser.ingestEach(bytes, [&](std::span<const uint8_t> message) {
        if (std::ranges::equal(message, pingMessage)) {
            ++reading.pings;
        } else if (m_display.update(message)) {
            reading.display.addCompleted(m_display.digits());
        }
    });
    // Set even when nothing changed, so the snapshot carries the current digits.
    reading.display.digits = m_display.digits();
    return reading;
}
