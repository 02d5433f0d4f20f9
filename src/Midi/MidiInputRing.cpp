/*
 * Passes entries between two threads through two growing counts instead of a lock. The producer
 * fills a free slot and only then raises m_pushed; the consumer reads the slot in place and gives
 * it back by raising m_popped. Each release store pairs with the other side's acquire load, so a
 * slot is never read half filled or refilled while still being read.
 */
#include "Midi/MidiInputRing.h"

#include <algorithm>

// At least one slot, since the counts are taken modulo the capacity.
MidiInputRing::MidiInputRing(std::size_t capacity)
    : m_capacity(std::max<std::size_t>(capacity, 1))
    // Every slot is written here once, so its pages are in memory before the receive
    // thread first touches them.
    , m_slots(std::make_unique<Entry[]>(m_capacity)) {}

MidiInputRing::Entry* MidiInputRing::slotToFill() {
    const std::size_t pushed = m_pushed.load(std::memory_order_relaxed);
    const std::size_t popped = m_popped.load(std::memory_order_acquire);
    // With capacity 4, 6 pushed and 2 popped the ring is full; with 3 popped, slot 6 % 4 = 2 is
    // free.
    if (pushed - popped >= m_capacity) {
        return nullptr;
    }
    return &m_slots[pushed % m_capacity];
}

void MidiInputRing::publishFilled() {
    m_pushed.store(m_pushed.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

bool MidiInputRing::pushPacket(std::span<const uint8_t> bytes, uint64_t hostTimeNanoseconds,
                               const HUITimeDisplayDecoder::Snapshot& display) {
    Entry* entry = slotToFill();
    if (entry == nullptr) {
        m_droppedSinceLastPacket = true;
        return false;
    }
    const std::size_t length = std::min(bytes.size(), maximumPacketLength);
    entry->kind = Entry::Kind::packet;
    entry->followsDroppedEntries = m_droppedSinceLastPacket;
    entry->length = static_cast<uint16_t>(length);
    entry->hostTimeNanoseconds = hostTimeNanoseconds;
    entry->display = display;
    std::copy_n(bytes.begin(), length, entry->bytes.begin());
    publishFilled();
    m_droppedSinceLastPacket = false;
    return true;
}

bool MidiInputRing::pushDebugCommand(OrsanDebugCommand command) {
    Entry* entry = slotToFill();
    if (entry == nullptr) {
        m_droppedSinceLastPacket = true;
        return false;
    }
    // m_droppedSinceLastPacket is left alone, so the next packet stored still reports a hole from
    // before this command. The slot's display and bytes keep what an earlier packet left.
    entry->followsDroppedEntries = false;
    entry->kind = Entry::Kind::debugCommand;
    entry->command = command;
    entry->length = 0;
    entry->hostTimeNanoseconds = 0;
    publishFilled();
    return true;
}

const MidiInputRing::Entry* MidiInputRing::front() const {
    const std::size_t popped = m_popped.load(std::memory_order_relaxed);
    const std::size_t pushed = m_pushed.load(std::memory_order_acquire);
    if (popped == pushed) {
        return nullptr;
    }
    return &m_slots[popped % m_capacity];
}

void MidiInputRing::pop() {
    const std::size_t popped = m_popped.load(std::memory_order_relaxed);
    if (popped == m_pushed.load(std::memory_order_acquire)) {
        return;
    }
    m_popped.store(popped + 1, std::memory_order_release);
}

std::size_t MidiInputRing::size() const {
    // Popped is read first: in the other order, pops between the reads could pass the older pushed
    // count and the unsigned difference would wrap.
    const std::size_t popped = m_popped.load(std::memory_order_acquire);
    const std::size_t pushed = m_pushed.load(std::memory_order_acquire);
    return pushed - popped;
}
