#include "Platform/ParallelWorkPool.h"

#include <QtConcurrent>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

// At the program's end the pool's work under way is waited for and the work not yet begun is
// dropped: no pool thread may still run while Qt is torn down, and the exit must not wait for
// a queue of work nobody will see.
TEST(ParallelWorkPoolTest, FinishWaitsForTheWorkUnderWayAndDropsTheRest) {
    QThreadPool* pool = ParallelWorkPool::pool();
    const int threads = pool->maxThreadCount();
    std::atomic<int> begun = 0;
    std::atomic<int> ended = 0;
    std::atomic<bool> release = false;
    const auto work = [&] {
        ++begun;
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ++ended;
    };
    for (int i = 0; i < threads + 20; ++i) {
        (void)QtConcurrent::run(pool, work);
    }
    while (begun < threads) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    release = true;
    ParallelWorkPool::finish();
    EXPECT_EQ(pool->activeThreadCount(), 0);
    EXPECT_EQ(ended.load(), begun.load());
    // Those queued behind the busy threads may have begun in the moment after the release;
    // most never did.
    EXPECT_LT(begun.load(), threads + 20);
}
