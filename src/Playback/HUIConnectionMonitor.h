#pragma once

#include "Playback/HUIConnectionState.h"

#include <cstdint>
#include <optional>

// Judges whether the DAW drives us as a HUI surface, from the host times of its
// MIDI packets and whether its time display has been seen. No timer of its own:
// the owner feeds it packets, time displays and its tick, all with times of the
// one host clock.
//
// Connected exactly while a time display has been seen and the last packet is
// younger than the timeout. A lost heartbeat forgets the time display too, so it
// must arrive again before the state returns to connected; a DAW that only pings
// keeps the heartbeat alive while the state stays disconnected.
struct HUIConnectionMonitor {
    static constexpr uint64_t standardTimeoutNanoseconds = 2'000'000'000;

    HUIConnectionState state = HUIConnectionState::disconnected;
    bool hasReceivedTimeDisplay = false;
    bool hasLiveHeartbeat = false;
    std::optional<uint64_t> lastPacketHostTimeNanoseconds;
    uint64_t timeoutNanoseconds = standardTimeoutNanoseconds;

    HUIConnectionMonitor() = default;
    explicit HUIConnectionMonitor(uint64_t timeoutNanoseconds)
        : timeoutNanoseconds(timeoutNanoseconds) {}

    HUIConnectionState updateState(uint64_t nowNanoseconds);

    // A MIDI packet arrived at hostTime.
    HUIConnectionState recordPacket(uint64_t hostTimeNanoseconds);
    // A complete time display was decoded from the packet of hostTime.
    HUIConnectionState recordTimeDisplay(uint64_t hostTimeNanoseconds);

    bool operator==(const HUIConnectionMonitor&) const = default;
};
