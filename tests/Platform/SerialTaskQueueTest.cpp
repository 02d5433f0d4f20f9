/*
 * Queues work on a SerialTaskQueue from the test thread and checks the order it runs in and the
 * thread it runs on. One test piles up tasks behind a gate, the other polls a counter that a
 * repeating task raises.
 */
#include "Platform/SerialTaskQueue.h"
#include "support/EventLoopWaiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

namespace {

TEST(SerialTaskQueueTest, TasksRunOneAfterAnotherInQueueOrderOnTheQueuesThread) {
    // Declared outside the queue's scope: tasks capture these by reference and may still run while
    // the queue is destroyed.
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<bool> allOnQueue{true};
    {
        SerialTaskQueue queue;
        EXPECT_FALSE(queue.isCurrent());
        // Holds the queue until everything below is queued.
        std::promise<void> gate;
        queue.async([future = gate.get_future().share()] { future.wait(); });
        for (int i = 0; i < 100; ++i) {
            queue.async([&, i] {
                if (!queue.isCurrent()) {
                    allOnQueue = false;
                }
                std::lock_guard lock(mutex);
                order.push_back(i);
                // A task queued by a task runs after everything queued before it.
                if (i == 0) {
                    // The mutex is held here, so async must only queue the task; run in place, it
                    // would lock the same mutex twice.
                    queue.async([&] {
                        std::lock_guard inner(mutex);
                        order.push_back(1000);
                    });
                }
            });
        }
        gate.set_value();
        queue.waitUntilIdle();
        {
            // Everything queued before the wait has run.
            std::lock_guard lock(mutex);
            // Task 0 may queue its 1000 before or after the wait starts, so 100 or 101 entries are
            // both right.
            EXPECT_GE(order.size(), 100U);
        }
        // The queue's destructor still runs what is queued.
        queue.async([&] {
            std::lock_guard lock(mutex);
            order.push_back(2000);
        });
    }
    EXPECT_TRUE(allOnQueue);
    // 100 loop tasks, the nested 1000 and the final 2000.
    ASSERT_EQ(order.size(), 102U);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
    }
    EXPECT_EQ(order[100], 1000);
    EXPECT_EQ(order[101], 2000);
}

TEST(SerialTaskQueueTest, TheRepeatingTaskRunsOnTheQueueBetweenTasks) {
    std::atomic<int> runs{0};
    std::atomic<bool> onQueue{true};
    {
        SerialTaskQueue queue;
        queue.repeat(std::chrono::milliseconds(5), [&] {
            if (!queue.isCurrent()) {
                onQueue = false;
            }
            ++runs;
        });
        EXPECT_TRUE(waitUntil([&] { return runs.load() >= 3; }, 60'000));
    }
    EXPECT_TRUE(onQueue);
}

} // namespace
