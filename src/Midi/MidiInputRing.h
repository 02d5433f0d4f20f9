#pragma once

#include "Diagnostics/OrsanDebugCommand.h"
#include "Midi/HUITimeDisplayDecoder.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

// What the MIDI receive thread hands to the main thread: packets with their host times and
// debug commands, in arrival order. A fixed number of fixed-size slots made once, one
// producer (the receive thread) and one consumer (the main thread), neither of which ever
// waits for the other: pushing allocates nothing and takes no lock, and a push into a full
// ring is refused rather than blocking, so the receive thread keeps its pace whatever the
// main thread is doing.
class MidiInputRing {
public:
    // Packets longer than this are handed on as their first this many bytes.
    static constexpr std::size_t maximumPacketLength = 256;
    // Every display a handed-on packet completes travels with it: a time-display message
    // takes nine bytes at least, and one begun in the packet before ends with the first byte.
    static_assert(maximumPacketLength / 9 + 1 <= HUITimeDisplayDecoder::maximumCompletedDisplays);

    struct Entry {
        enum class Kind : uint8_t { packet, debugCommand };

        Kind kind = Kind::packet;
        OrsanDebugCommand command = OrsanDebugCommand::toggleCompare;
        // A packet stored after entries were refused: what the main thread reads of the
        // stream has a hole before it.
        bool followsDroppedEntries = false;
        uint16_t length = 0;
        uint64_t hostTimeNanoseconds = 0;
        // The time display as the receive thread knew it after this packet.
        HUITimeDisplayDecoder::Snapshot display;
        std::array<uint8_t, maximumPacketLength> bytes{};

        std::span<const uint8_t> packet() const { return {bytes.data(), length}; }
    };

    explicit MidiInputRing(std::size_t capacity);
    MidiInputRing(const MidiInputRing&) = delete;
    MidiInputRing& operator=(const MidiInputRing&) = delete;

    std::size_t capacity() const { return m_capacity; }

    // Producer side. False, with nothing stored, when the ring is full; the next packet
    // stored then says that it follows dropped entries.
    bool pushPacket(std::span<const uint8_t> bytes, uint64_t hostTimeNanoseconds,
                    const HUITimeDisplayDecoder::Snapshot& display = {});
    bool pushDebugCommand(OrsanDebugCommand command);

    // Consumer side. The oldest entry, or null when the ring is empty; it stays valid and
    // in place until pop().
    const Entry* front() const;
    void pop();

    // Either side: entries stored and not yet popped. Exact for the consumer's own view
    // (the producer may be adding at the same moment).
    std::size_t size() const;

private:
    Entry* slotToFill();
    void publishFilled();

    std::size_t m_capacity;
    std::unique_ptr<Entry[]> m_slots;
    // Producer side only: an entry was refused since the last packet stored.
    bool m_droppedSinceLastPacket = false;
    // Counts of entries ever pushed and ever popped; the slot is the count modulo capacity.
    // On separate cache lines, as each side writes its own.
    alignas(64) std::atomic<std::size_t> m_pushed{0};
    alignas(64) std::atomic<std::size_t> m_popped{0};
};
