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
    // Slot 0 is the rightmost digit (frame units), slot 7 the hour tens; 0 while unknown.
    using Digits = std::array<char, 8>;

    // A time-display message takes at least nine bytes, so a packet of the longest length
    // handed on (256 bytes) completes at most 29 displays.
    static constexpr std::size_t maximumCompletedDisplays = 32;

    // The display as the MIDI receive thread knows it after one packet, having read every
    // packet, also those that the main thread never got.
    struct Snapshot {
        Digits digits{};
        // The whole displays the packet's time-display messages left, in the order sent: the
        // positions the DAW gave with this packet. Beyond the maximum, the latest are kept.
        std::array<Digits, maximumCompletedDisplays> completed{};
        std::size_t completedCount = 0;

        // Whether a time-display message ended in the packet and every digit was known.
        bool completedTimeDisplay() const { return completedCount > 0; }
        std::span<const Digits> completedDisplays() const {
            return {completed.data(), completedCount};
        }
        // Allocates nothing.
        void addCompleted(const Digits& display);

        bool operator==(const Snapshot&) const = default;
    };

    // One complete MIDI message, as the byte-stream parser hands it over.
    std::optional<QString> ingest(std::span<const uint8_t> message);
    // The same without making the text: true when the message was a time display and every
    // digit is now known. Allocates nothing, so it may run on a real-time thread.
    bool update(std::span<const uint8_t> message);

    // The whole display, once every digit is known.
    std::optional<QString> text() const;
    // "HH:MM:SS:FF" of whole display digits (slot 7 first).
    static QString text(const Digits& digits);
    // Every digit is known.
    static bool isComplete(const Digits& digits);
    const Digits& digits() const { return m_digits; }
    // Takes the digits of another decoder that read the same stream.
    void restore(const Digits& digits) { m_digits = digits; }

private:
    Digits m_digits{};
};
