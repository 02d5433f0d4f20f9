#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// One background thread that runs tasks one after another in the order they were queued,
// at a lower scheduling priority than the threads that play (file writing and similar work
// that nobody waits for). It can also run one repeating task on the same thread, on a fixed
// cadence counted from when it was started: a late run does not push the later ones back.
class SerialTaskQueue {
public:
    SerialTaskQueue();
    // Runs the tasks already queued, then stops the thread; the repeating task stops at once.
    ~SerialTaskQueue();
    SerialTaskQueue(const SerialTaskQueue&) = delete;
    SerialTaskQueue& operator=(const SerialTaskQueue&) = delete;

    // Returns at once; callable from any thread, also from a task of this queue.
    void async(std::function<void()> task);

    // Runs the task every period (positive), the first time one period from now, until the queue
    // goes away. A second call replaces the first.
    void repeat(std::chrono::nanoseconds period, std::function<void()> task);

    // Blocks until every task queued before the call has run. Not from a task of this queue.
    void waitUntilIdle();

    // Whether the calling thread is the queue's own.
    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    using Clock = std::chrono::steady_clock;

    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::function<void()> m_repeatingTask;
    std::chrono::nanoseconds m_period{0};
    std::optional<Clock::time_point> m_nextRepeat;
    std::thread m_thread;
};
