#include "Platform/OneShotScheduler.h"

#include "support/EventLoopWaiting.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

TEST(OneShotSchedulerOnTheRealClockTest, ActionsRunOnceInTheirOrderAndCancelledOnesNever) {
    const auto scheduler = OneShotScheduler::qtTimers();
    std::vector<int> ran;
    QElapsedTimer clock;
    clock.start();
    qint64 firstRanAfterMs = -1;
    scheduler->schedule(60ms, [&] { ran.push_back(2); });
    const auto cancelled = scheduler->schedule(30ms, [&] { ran.push_back(99); });
    scheduler->schedule(20ms, [&] {
        firstRanAfterMs = clock.elapsed();
        ran.push_back(1);
        // Scheduling and cancelling from inside an action.
        scheduler->schedule(0ms, [&] { ran.push_back(3); });
        scheduler->cancel(cancelled);
    });
    ASSERT_TRUE(waitUntil([&] { return ran.size() >= 3; }));
    // Nothing more arrives: every action ran once.
    waitUntil([] { return false; }, 150);
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 2}));
    // A timer never fires early.
    EXPECT_GE(firstRanAfterMs, 20);

    // Cancelling what already ran, or a ticket never given, is harmless.
    scheduler->cancel(cancelled);
    scheduler->cancel(12345);
}

TEST(OneShotSchedulerOnTheRealClockTest, PendingActionsDieWithTheScheduler) {
    bool ran = false;
    {
        const auto scheduler = OneShotScheduler::qtTimers();
        scheduler->schedule(10ms, [&] { ran = true; });
    }
    waitUntil([] { return false; }, 100);
    EXPECT_FALSE(ran);
}
