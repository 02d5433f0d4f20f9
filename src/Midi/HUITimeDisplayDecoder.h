#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

// Keeps the eight digits of a HUI surface's time-code display. The DAW sends one to
// eight digits per message, rightmost first, and a digit keeps its value until sent
// again; once every digit is known, each time-display message yields the whole
// display as "HH:MM:SS:FF" (letters of hexadecimal digits pass through; turning the
// text into a timecode is the caller's business).
class HUITimeDisplayDecoder {
public:
    // One complete MIDI message, as the byte-stream parser hands it over.
    std::optional<QString> ingest(std::span<const uint8_t> message);

    // Slot 0 is the rightmost digit (frame units), slot 7 the hour tens.
    const std::array<std::optional<char>, 8>& digits() const { return m_digits; }

private:
    std::array<std::optional<char>, 8> m_digits{};
};
