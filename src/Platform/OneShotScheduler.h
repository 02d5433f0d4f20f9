#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

// Runs an action once after a delay, in the event loop of the thread that scheduled it
// (the main thread), and lets the caller take it back before it runs. Code whose timing
// matters to what the user sees (the picture-off sequence, the launch switches) asks it
// instead of starting timers itself, so that tests can move time by hand.
class OneShotScheduler {
public:
    // Identifies one scheduled action; 0 is never given out.
    using Ticket = uint64_t;

    virtual ~OneShotScheduler();

    virtual Ticket schedule(std::chrono::nanoseconds delay, std::function<void()> action) = 0;
    // The action will not run. A ticket that already ran or was cancelled is ignored.
    virtual void cancel(Ticket ticket) = 0;

    // Precise Qt timers (Qt::PreciseTimer) of the calling thread's event loop; delays are
    // rounded up to whole milliseconds. Actions still pending when the scheduler goes away
    // never run.
    static std::shared_ptr<OneShotScheduler> qtTimers();
};
