/*
 * Derives the connection state from the age of the last packet and from whether a time display was
 * seen. Both record functions store their packet time and then go through updateState, which alone
 * sets the state.
 */
#include "Playback/HUIConnectionMonitor.h"

HUIConnectionState HUIConnectionMonitor::updateState(uint64_t nowNanoseconds) {
    if (!lastPacketHostTimeNanoseconds) {
        hasLiveHeartbeat = false;
        state = HUIConnectionState::disconnected;
        return state;
    }
    const uint64_t last = *lastPacketHostTimeNanoseconds;
    // A "now" before the last packet is not trusted as fresh: it counts as lost.
    if (nowNanoseconds >= last && nowNanoseconds - last < timeoutNanoseconds) {
        // With the standard timeout, a packet 1,999,999,999 ns old still counts and one
        // 2,000,000,000 ns old does not.
        hasLiveHeartbeat = true;
        state = hasReceivedTimeDisplay ? HUIConnectionState::connected
                                       : HUIConnectionState::disconnected;
    } else {
        hasReceivedTimeDisplay = false;
        hasLiveHeartbeat = false;
        state = HUIConnectionState::disconnected;
    }
    return state;
}

HUIConnectionState HUIConnectionMonitor::recordPacket(uint64_t hostTimeNanoseconds) {
    lastPacketHostTimeNanoseconds = hostTimeNanoseconds;
    return updateState(hostTimeNanoseconds);
}

HUIConnectionState HUIConnectionMonitor::recordTimeDisplay(uint64_t hostTimeNanoseconds) {
    // Set before updateState, so that the first time display can connect at once.
    hasReceivedTimeDisplay = true;
    lastPacketHostTimeNanoseconds = hostTimeNanoseconds;
    return updateState(hostTimeNanoseconds);
}
