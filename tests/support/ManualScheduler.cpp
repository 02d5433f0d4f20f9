/*
 * Keeps pending actions in a map keyed by ticket and runs them from a clock that only advance()
 * moves. Scheduling and cancelling change the map and the records the test reads, and run nothing
 * themselves.
 */
#include "support/ManualScheduler.h"

OneShotScheduler::Ticket ManualScheduler::schedule(std::chrono::nanoseconds delay,
                                                   std::function<void()> action) {
    const Ticket ticket = ++m_lastTicket;
    m_pending.emplace(ticket, Pending{m_now + delay, delay, std::move(action)});
    m_requested.push_back(delay);
    return ticket;
}

// Counts the call even when the ticket has already run or is unknown.
void ManualScheduler::cancel(Ticket ticket) {
    ++m_cancelCount;
    if (!m_ignoresCancellation) {
        m_pending.erase(ticket);
    }
}

void ManualScheduler::advance(std::chrono::nanoseconds by) {
    const std::chrono::nanoseconds end = m_now + by;
    // Searches the whole map again after each action, since an action may schedule or cancel
    // others.
    for (;;) {
        auto next = m_pending.end();
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            // Tickets ascend in scheduling order, so the first of equal due times wins.
            if (it->second.due <= end &&
                (next == m_pending.end() || it->second.due < next->second.due)) {
                next = it;
            }
        }
        if (next == m_pending.end()) {
            break;
        }
        // A negative delay falls due in the past, and the clock must not step back for it.
        m_now = std::max(m_now, next->second.due);
        std::function<void()> action = std::move(next->second.action);
        // Erased before it runs, so that the action no longer counts as pending and may change the
        // map itself.
        m_pending.erase(next);
        action();
    }
    m_now = end;
}

std::vector<std::chrono::nanoseconds> ManualScheduler::pendingDelays() const {
    std::vector<std::chrono::nanoseconds> delays;
    for (const auto& [ticket, pending] : m_pending) {
        delays.push_back(pending.delay);
    }
    return delays;
}
