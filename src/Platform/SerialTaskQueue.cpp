#include "Platform/SerialTaskQueue.h"

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Nice value of the queue's thread: below the desktop's default, so that its work yields to
// playback and drawing. Raising one's own nice value is always allowed.
constexpr int kQueueNice = 10;

} // namespace

SerialTaskQueue::SerialTaskQueue() {
    m_thread = std::thread([this] {
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kQueueNice);
        run();
    });
}

SerialTaskQueue::~SerialTaskQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_repeatingTask = nullptr;
        m_nextRepeat.reset();
    }
    m_changed.notify_all();
    m_thread.join();
}

void SerialTaskQueue::async(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_changed.notify_all();
}

void SerialTaskQueue::repeat(std::chrono::nanoseconds period, std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        m_repeatingTask = std::move(task);
        m_period = period;
        m_nextRepeat = Clock::now() + period;
    }
    m_changed.notify_all();
}

void SerialTaskQueue::waitUntilIdle() {
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;
    async([&] {
        std::lock_guard lock(doneMutex);
        done = true;
        doneChanged.notify_all();
    });
    std::unique_lock lock(doneMutex);
    doneChanged.wait(lock, [&] { return done; });
}

void SerialTaskQueue::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!m_tasks.empty()) {
            std::function<void()> task = std::move(m_tasks.front());
            m_tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
            continue;
        }
        if (m_stopping) {
            return;
        }
        if (m_nextRepeat && Clock::now() >= *m_nextRepeat) {
            // The next run is counted from the planned time, not from now, so the cadence
            // does not drift; runs missed while the thread was busy are not made up.
            *m_nextRepeat += m_period;
            const Clock::time_point now = Clock::now();
            if (*m_nextRepeat <= now) {
                *m_nextRepeat = now + m_period;
            }
            std::function<void()> task = m_repeatingTask;
            lock.unlock();
            task();
            lock.lock();
            continue;
        }
        if (m_nextRepeat) {
            m_changed.wait_until(lock, *m_nextRepeat);
        } else {
            m_changed.wait(lock);
        }
    }
}
