#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

// Watches, from a thread of its own that wakes every millisecond, for moments when the
// machine ran no thread at all for a while (a virtual machine held back by its host): the
// longest time between two wake-ups beyond the millisecond asked for.
class MachineStallWatch {
public:
    MachineStallWatch()
        : m_thread([this] {
            using Clock = std::chrono::steady_clock;
            Clock::time_point last = Clock::now();
            while (!m_stopping.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const Clock::time_point now = Clock::now();
                m_longest =
                    std::max(m_longest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                            now - last - std::chrono::milliseconds(1)));
                last = now;
            }
        }) {}
    ~MachineStallWatch() { stop(); }

    std::chrono::milliseconds stop() {
        m_stopping.store(true);
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return m_longest;
    }

private:
    std::atomic<bool> m_stopping{false};
    std::chrono::milliseconds m_longest{0};
    std::thread m_thread;
};
