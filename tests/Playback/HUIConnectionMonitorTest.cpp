/*
 * Exercises the connection monitor with timestamps supplied by the test, so no real time passes.
 * Packets keep a heartbeat alive, but the state becomes connected only once a time display has
 * arrived as well. Updating the state after two seconds of silence drops the heartbeat and forgets
 * the time display, so a new one is needed to reconnect.
 */
#include "Playback/HUIConnectionMonitor.h"
#include "Platform/HostClock.h"

#include <gtest/gtest.h>

namespace {

constexpr uint64_t oneSecond = 1'000'000'000;
constexpr uint64_t start = 50 * oneSecond;

// A host clock the test moves by hand, read the way the owner reads it on its tick.
struct ManualClock {
    uint64_t now = start;
    // The returned function holds a pointer to this clock and reads now at each call, so the clock
    // must outlive it and stay in place.
    HostClock::NowFunction function() {
        return [this] { return now; };
    }
};

} // namespace

TEST(HUIConnectionMonitorTest, HeartbeatBoundaryIsExactlyTheTimeout) {
    struct Case {
        uint64_t elapsed;
        HUIConnectionState state;
        bool live;
        bool timeDisplayKept;
    };
    const std::vector<Case> cases{
        {0, HUIConnectionState::connected, true, true},
        {1'999'999'999, HUIConnectionState::connected, true, true},
        {2'000'000'000, HUIConnectionState::disconnected, false, false},
        {7 * oneSecond, HUIConnectionState::disconnected, false, false},
    };
    for (const Case& c : cases) {
        // A fresh monitor per case, because a timeout clears flags that the next case would
        // otherwise inherit.
        HUIConnectionMonitor monitor;
        monitor.recordPacket(start);
        monitor.recordTimeDisplay(start);
        EXPECT_EQ(monitor.updateState(start + c.elapsed), c.state) << c.elapsed;
        EXPECT_EQ(monitor.hasLiveHeartbeat, c.live) << c.elapsed;
        EXPECT_EQ(monitor.hasReceivedTimeDisplay, c.timeDisplayKept) << c.elapsed;
    }
}

TEST(HUIConnectionMonitorTest, ClockBeforeTheLastPacketCountsAsLost) {
    HUIConnectionMonitor monitor;
    // A time display counts as a packet too: the flag is cleared below, which does not happen when
    // no packet was ever recorded.
    monitor.recordTimeDisplay(start);
    // One nanosecond backwards would wrap to a huge value in unsigned subtraction. The expected
    // outcome is a lost connection.
    EXPECT_EQ(monitor.updateState(start - 1), HUIConnectionState::disconnected);
    EXPECT_FALSE(monitor.hasLiveHeartbeat);
    EXPECT_FALSE(monitor.hasReceivedTimeDisplay);
}

TEST(HUIConnectionMonitorTest, NeverAPacketLeavesTheTimeDisplayFlagAlone) {
    HUIConnectionMonitor monitor;
    // The fields are set by hand with no packet time behind them. Updating corrects the state and
    // heartbeat but keeps this flag.
    monitor.hasReceivedTimeDisplay = true;
    monitor.hasLiveHeartbeat = true;
    monitor.state = HUIConnectionState::connected;
    EXPECT_EQ(monitor.updateState(start), HUIConnectionState::disconnected);
    EXPECT_FALSE(monitor.hasLiveHeartbeat);
    EXPECT_TRUE(monitor.hasReceivedTimeDisplay);
}

TEST(HUIConnectionMonitorTest, AfterSilencePingsAloneStayDisconnectedUntilTheTimeDisplay) {
    ManualClock clock;
    const HostClock::NowFunction now = clock.function();
    HUIConnectionMonitor monitor(HUIConnectionMonitor::standardTimeoutNanoseconds);

    // Pings only: a live heartbeat, but no time display yet.
    EXPECT_EQ(monitor.recordPacket(now()), HUIConnectionState::disconnected);
    EXPECT_TRUE(monitor.hasLiveHeartbeat);

    clock.now += oneSecond / 2;
    EXPECT_EQ(monitor.recordTimeDisplay(now()), HUIConnectionState::connected);

    // Ticks every 50 ms keep it connected until exactly 2 s after the last packet.
    const uint64_t lastPacket = clock.now;
    // The last tick falls at 1.95 s, since 1.95 s + 50 ms is no longer below the 2 s limit.
    while (clock.now + 50'000'000 < lastPacket + 2 * oneSecond) {
        clock.now += 50'000'000;
        ASSERT_EQ(monitor.updateState(now()), HUIConnectionState::connected) << clock.now;
    }
    clock.now = lastPacket + 2 * oneSecond;
    EXPECT_EQ(monitor.updateState(now()), HUIConnectionState::disconnected);

    // A ping after the silence revives the heartbeat, not the connection.
    clock.now += oneSecond;
    EXPECT_EQ(monitor.recordPacket(now()), HUIConnectionState::disconnected);
    EXPECT_TRUE(monitor.hasLiveHeartbeat);
    EXPECT_FALSE(monitor.hasReceivedTimeDisplay);

    clock.now += 10'000'000;
    EXPECT_EQ(monitor.recordTimeDisplay(now()), HUIConnectionState::connected);
}
