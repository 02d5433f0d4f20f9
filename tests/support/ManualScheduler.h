#pragma once

#include "Platform/OneShotScheduler.h"

#include <chrono>
#include <map>
#include <utility>
#include <vector>

// A OneShotScheduler whose time moves only when the test says so. Actions run inside
// advance(), in the order they fall due (those due at the same instant in the order they
// were scheduled), each with now() set to its due time; actions scheduled while advancing
// run too when they fall due within the same advance.
class ManualScheduler final : public OneShotScheduler {
public:
    Ticket schedule(std::chrono::nanoseconds delay, std::function<void()> action) override;
    void cancel(Ticket ticket) override;

    void advance(std::chrono::nanoseconds by);
    // Time since the scheduler was made.
    std::chrono::nanoseconds now() const { return m_now; }

    // The delays of the actions still pending, in the order they were scheduled.
    std::vector<std::chrono::nanoseconds> pendingDelays() const;
    std::size_t pendingCount() const { return m_pending.size(); }
    // Every delay ever asked for, in order.
    const std::vector<std::chrono::nanoseconds>& requestedDelays() const { return m_requested; }
    std::size_t cancelCount() const { return m_cancelCount; }

    // While set, cancel() is counted but the action still runs when due: what a caller sees
    // when its timer fired just before it cancelled, and the queued call is already on its
    // way.
    void setIgnoresCancellation(bool ignores) { m_ignoresCancellation = ignores; }

private:
    struct Pending {
        std::chrono::nanoseconds due;
        std::chrono::nanoseconds delay;
        std::function<void()> action;
    };

    Ticket m_lastTicket = 0;
    std::chrono::nanoseconds m_now{0};
    std::map<Ticket, Pending> m_pending;
    std::vector<std::chrono::nanoseconds> m_requested;
    std::size_t m_cancelCount = 0;
    bool m_ignoresCancellation = false;
};
