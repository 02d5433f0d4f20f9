/*
 * Takes one token through registering, withdrawing, cancelling twice and registering late, and
 * counts the runs of each action.
 */
#include "Platform/CancellationToken.h"

#include <gtest/gtest.h>
#include <thread>

TEST(CancellationToken, RegisteredActionsRunOnceOnTheCancellingThreadUnlessWithdrawn) {
    const CancellationToken token;
    int kept = 0;
    int withdrawn = 0;
    std::thread::id ranOn;
    const auto registration = token.whenCancelled([&] {
        ++kept;
        ranOn = std::this_thread::get_id();
    });
    {
        // The registration lives only to the end of this block, so its action is withdrawn before
        // the cancel.
        const auto gone = token.whenCancelled([&] { ++withdrawn; });
    }
    std::thread canceller([copy = token] {
        copy.cancel();
        copy.cancel();
    });
    // Read before join, because a joined thread no longer has an id.
    const std::thread::id cancellerID = canceller.get_id();
    canceller.join();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(withdrawn, 0);
    EXPECT_EQ(ranOn, cancellerID);

    // Registered once cancelled: runs at once, here.
    int late = 0;
    const auto after = token.whenCancelled([&] { ++late; });
    EXPECT_EQ(late, 1);
    token.cancel();
    EXPECT_EQ(late, 1);
}
