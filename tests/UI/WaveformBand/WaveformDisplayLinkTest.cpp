/*
 * Checks the link that turns display refreshes into frames of the band. Each frame picks a target
 * host time, applies the published motion plan for it, and reports a tick, plus a main-thread
 * refresh request when the plan has run out. The tests call frame() by hand, let the link's own
 * thread run it, or hand the ticking to a ticker. The recorder gathers the callbacks, which may
 * arrive on another thread.
 */
#include "UI/WaveformBand/WaveformDisplayLink.h"

#include "Platform/HostClock.h"
#include "UI/WaveformBand/WaveformMotionState.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Ticks may be added by the link's thread while the test reads, so the mutex guards them and
// applied is atomic. mainRefreshes is a plain int and relies on its callback running on the thread
// that reads it.
struct Recorder {
    std::mutex mutex;
    std::vector<WaveformDisplayLink::Tick> ticks;
    int mainRefreshes = 0;
    std::atomic<int> applied = 0;

    // Returns a snapshot, so callers can index and loop without holding the lock.
    std::vector<WaveformDisplayLink::Tick> copy() {
        std::lock_guard lock(mutex);
        return ticks;
    }
};

// The callbacks keep references to the recorder and the link is built on the motion state. The
// tests declare both before the link, so they are destroyed after it.
std::unique_ptr<WaveformDisplayLink> makeLink(WaveformMotionState& motion, Recorder& recorder) {
    return std::make_unique<WaveformDisplayLink>(
        motion, [&recorder] { ++recorder.mainRefreshes; },
        [&recorder](const WaveformDisplayLink::Tick& tick) {
            std::lock_guard lock(recorder.mutex);
            recorder.ticks.push_back(tick);
        },
        [&recorder] { ++recorder.applied; });
}

// Geometry stays at its defaults because these tests look at time and validity, not at where tiles
// land.
WaveformMotionState::Plan planFor(WaveformMotionState::Clock clock, double from, double until) {
    return WaveformMotionState::Plan{.tileSlots = {std::make_shared<WaveformTileSlot>()},
                                     .clock = clock,
                                     .geometry = {},
                                     .validFromAssetSeconds = from,
                                     .validUntilAssetSeconds = until};
}

// Dereferences without a check, so it needs a primary screen.
uint32_t screenID() {
    return *WaveformDisplayLink::displayID(QGuiApplication::primaryScreen());
}

} // namespace

TEST(WaveformDisplayLinkTest, TimebaseIsNanosecondsAndScreensAreNumberedByName) {
    EXPECT_EQ(WaveformDisplayLink::timebase().numer, 1u);
    EXPECT_EQ(WaveformDisplayLink::timebase().denom, 1u);
    EXPECT_FALSE(WaveformDisplayLink::displayID(nullptr));
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(WaveformDisplayLink::displayID(screen), WaveformDisplayLink::displayID(screen));
    // A screen that reports no rate counts as 60 Hz, and so does a number that belongs to no
    // screen, tested below.
    const double rate = screen->refreshRate() > 0 ? screen->refreshRate() : 60.0;
    EXPECT_EQ(WaveformDisplayLink::refreshRate(screenID()), rate);
    EXPECT_EQ(WaveformDisplayLink::refreshRate(screenID() + 1), 60.0);
}

TEST(WaveformDisplayLinkTest, FrameTargetsTheStampOrOnePeriodAhead) {
    WaveformMotionState motion;
    Recorder recorder;
    auto link = makeLink(motion, recorder);
    // No plan: nothing applied, time 0, no request.
    link->frame();
    // A frame without a plan is still reported as a tick, but the applied callback stays silent.
    ASSERT_EQ(recorder.copy().size(), 1u);
    EXPECT_EQ(recorder.copy()[0].assetSeconds, 0);
    EXPECT_FALSE(recorder.copy()[0].requestedMainRefresh);
    EXPECT_EQ(recorder.applied, 0);

    motion.publish(planFor(WaveformMotionState::Fixed{3.0}, -kInf, kInf));
    // An explicit stamp is taken as the target unchanged, while the fixed clock gives 3.0 s
    // whatever the stamp is.
    link->frame(uint64_t{777});
    EXPECT_EQ(motion.lastAppliedHostNanos(), 777u);
    EXPECT_EQ(recorder.copy()[1].assetSeconds, 3.0);
    EXPECT_EQ(recorder.applied, 1);

    // Stopped, the period is 0: the frame shows now.
    const uint64_t before = HostClock::nowNanoseconds();
    // Without a stamp the target is the current host time plus the refresh period. This link was
    // not started, so the target must lie between the two readings around the call.
    link->frame();
    const uint64_t after = HostClock::nowNanoseconds();
    EXPECT_GE(motion.lastAppliedHostNanos(), before);
    EXPECT_LE(motion.lastAppliedHostNanos(), after);
    const auto ticks = recorder.copy();
    // The delta runs from one applied target to the next, here from the stamp 777. The first
    // applied frame has no earlier target and reports 0.
    EXPECT_EQ(ticks[2].vsyncDeltaNanos, motion.lastAppliedHostNanos() - 777);
    EXPECT_GT(ticks[2].intervalNanos, 0u);
    EXPECT_EQ(ticks[1].vsyncDeltaNanos, 0u);
}

TEST(WaveformDisplayLinkTest, TicksAtTheScreenRateAndAsksTheMainThreadOnceOnTheRealClock) {
    WaveformMotionState motion;
    Recorder recorder;
    auto link = makeLink(motion, recorder);
    // Without a display there is nothing to tick for, so the link stays stopped.
    link->start(std::nullopt);
    EXPECT_FALSE(link->isRunning());

    // Playing, already past the plan's end: every tick is outside, one refresh is asked.
    motion.publish(
        planFor(WaveformMotionState::Playing{20.0, HostClock::nowNanoseconds(), 1.0}, -kInf, 9.0));
    link->start(screenID());
    ASSERT_TRUE(link->isRunning());
    EXPECT_EQ(link->activeDisplayID(), screenID());
    // The fraction is cut off: 60 Hz gives 16,666,666 ns.
    const auto period = static_cast<uint64_t>(1e9 / WaveformDisplayLink::refreshRate(screenID()));
    EXPECT_EQ(link->refreshPeriodNanos(), period);
    // The wait keeps the event loop running, so refresh requests can reach the main thread while
    // the link ticks.
    QTRY_VERIFY_WITH_TIMEOUT(recorder.copy().size() >= 6, 5000);
    // The same display again keeps the running tick: no fresh first tick.
    link->start(screenID());
    QTRY_VERIFY_WITH_TIMEOUT(recorder.copy().size() >= 12, 5000);
    link->stop();
    EXPECT_FALSE(link->isRunning());
    EXPECT_EQ(link->refreshPeriodNanos(), 0u);
    // Delivers requests still queued for the main thread before mainRefreshes is read.
    QCoreApplication::processEvents();

    const auto ticks = recorder.copy();
    EXPECT_EQ(ticks[0].intervalNanos, 0u);
    int requests = 0;
    for (size_t i = 0; i < ticks.size(); ++i) {
        requests += ticks[i].requestedMainRefresh ? 1 : 0;
        EXPECT_EQ(ticks[i].refreshPeriodNanos, period);
        EXPECT_GE(ticks[i].assetSeconds, 20.0);
        // Tick 0 has no predecessor and reports an interval of 0. Another zero later would mean
        // that the second start had restarted the ticking.
        if (i > 0) {
            EXPECT_GT(ticks[i].intervalNanos, 0u) << i;
        }
    }
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(recorder.mainRefreshes, 1);
}

// A ticker (the band's render thread) takes the ticks over: a start hands it the period instead
// of starting the link's own thread, it runs frame() itself and gets the host time each frame is
// for, and a stop stops it.
TEST(WaveformDisplayLinkTest, ATickerRunsTheTicksInsteadOfTheLinksOwnThread) {
    // The link pointer doubles as the running flag: set on start, null after stop. It does not own
    // the link.
    struct ScriptedTicker : WaveformDisplayLink::Ticker {
        WaveformDisplayLink* link = nullptr;
        uint64_t periodNanos = 0;
        int stops = 0;
        void startTicking(WaveformDisplayLink& started, uint64_t period) override {
            link = &started;
            periodNanos = period;
        }
        void stopTicking() override {
            link = nullptr;
            ++stops;
        }
        bool isTicking() const override { return link != nullptr; }
    };
    WaveformMotionState motion;
    Recorder recorder;
    auto link = makeLink(motion, recorder);
    ScriptedTicker ticker;
    // Set before start, which is where the link chooses between the ticker and its own thread.
    link->setTicker(&ticker);
    motion.publish(
        planFor(WaveformMotionState::Playing{10.0, HostClock::nowNanoseconds(), 1.0}, -kInf, kInf));
    link->start(screenID());
    ASSERT_TRUE(link->isRunning());
    ASSERT_EQ(ticker.link, link.get());
    EXPECT_EQ(ticker.periodNanos, link->refreshPeriodNanos());
    // Nothing ticks by itself.
    QTest::qWait(100);
    // At 60 Hz a thread of the link's own would have ticked about six times in these 100 ms.
    EXPECT_TRUE(recorder.copy().empty());

    const uint64_t before = HostClock::nowNanoseconds();
    const WaveformDisplayLink::Tick tick = ticker.link->frame();
    // The two clock readings bracket the moment frame() took its time, so adding the period to
    // each bounds the target without assuming how fast the call is.
    const uint64_t after = HostClock::nowNanoseconds();
    // The frame is for one refresh period after the tick began.
    EXPECT_GE(tick.targetHostNanos, before + ticker.periodNanos);
    EXPECT_LE(tick.targetHostNanos, after + ticker.periodNanos);
    EXPECT_GE(tick.assetSeconds, 10.0);
    ASSERT_EQ(recorder.copy().size(), 1u);
    EXPECT_EQ(recorder.copy()[0].targetHostNanos, tick.targetHostNanos);

    link->stop();
    EXPECT_FALSE(link->isRunning());
    // A lower bound, because the number of stop calls is not part of the contract.
    EXPECT_GE(ticker.stops, 1);
}
