/*
 * Drives the band's motion once per display refresh and measures each tick. start() turns a
 * screen's refresh rate into a period and hands it either to the installed ticker or to a thread
 * in run(); both lead to frame(), which picks the target time, applies the motion plan for it and
 * reports the timing. m_wakeMutex guards the stop flag and m_linkMutex the timing fields, while
 * the thread, ticker and display number have no lock, so start(), stop() and setTicker() belong on
 * one thread.
 */
#include "UI/WaveformBand/WaveformDisplayLink.h"

#include "Platform/HostClock.h"
#include "UI/WaveformBand/WaveformMotionState.h"

#include <QGuiApplication>
#include <QHashFunctions>
#include <QScreen>
#include <chrono>
#include <cmath>

WaveformDisplayLink::Timebase WaveformDisplayLink::timebase() {
    // The host clock already counts nanoseconds.
    static const Timebase base{1, 1};
    return base;
}

std::optional<uint32_t> WaveformDisplayLink::displayID(const QScreen* screen) {
    if (!screen) {
        return std::nullopt;
    }
    // Screens with equal names get equal numbers, and refreshRate() then answers for the first in
    // the list.
    return static_cast<uint32_t>(qHash(screen->name()));
}

double WaveformDisplayLink::refreshRate(uint32_t id) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (displayID(screen) == id) {
            const double rate = screen->refreshRate();
            // A zero rate would break the division in start(), so unusable values fall back here.
            return std::isfinite(rate) && rate > 0 ? rate : fallbackRefreshRate;
        }
    }
    return fallbackRefreshRate;
}

WaveformDisplayLink::WaveformDisplayLink(WaveformMotionState& motion,
                                         std::function<void()> onMainRefresh,
                                         std::function<void(const Tick&)> onTick,
                                         std::function<void()> onApplied)
    : m_motion(motion)
    , m_onMainRefresh(std::move(onMainRefresh))
    , m_onTick(std::move(onTick))
    , m_onApplied(std::move(onApplied)) {}

WaveformDisplayLink::~WaveformDisplayLink() {
    stop();
}

void WaveformDisplayLink::start(std::optional<uint32_t> id) {
    if (!id) {
        return;
    }
    if (isRunning() && m_activeDisplayID == id) {
        return;
    }
    // Has to come before the new thread is assigned: assigning over a joinable std::thread ends
    // the program.
    stop();
    const double rate = refreshRate(*id);
    // The fraction is cut off: 60 Hz gives 16666666 ns.
    const auto period = static_cast<uint64_t>(1e9 / rate);
    {
        std::lock_guard lock(m_linkMutex);
        m_lastOutputNanos = 0;
        m_lastEntryNanos = 0;
        m_refreshPeriodNanos = period;
    }
    {
        std::lock_guard lock(m_wakeMutex);
        // An earlier stop() leaves this set, and run() would then return at its first wait.
        m_stopping = false;
    }
    m_activeDisplayID = id;
    if (m_ticker) {
        m_ticker->startTicking(*this, period);
        return;
    }
    m_thread = std::thread([this, period] { run(period); });
}

void WaveformDisplayLink::setTicker(Ticker* ticker) {
    if (ticker != m_ticker) {
        // Runs while m_ticker still names the old ticker, since stop() ends the ticks through it.
        // Ticking resumes only with another start().
        stop();
        m_ticker = ticker;
    }
}

void WaveformDisplayLink::stop() {
    if (m_ticker) {
        m_ticker->stopTicking();
    }
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_wakeMutex);
            // Set under the mutex, so that run() cannot check the flag, miss the notification and
            // sleep on.
            m_stopping = true;
        }
        m_wake.notify_all();
        // Waits for a tick in progress, so stop() must not be called from a callback on the link's
        // thread. m_linkMutex is taken only afterwards, because that tick may need it and would
        // otherwise write the timing fields after their reset.
        m_thread.join();
    }
    m_activeDisplayID.reset();
    std::lock_guard lock(m_linkMutex);
    m_lastOutputNanos = 0;
    m_lastEntryNanos = 0;
    m_refreshPeriodNanos = 0;
}

uint64_t WaveformDisplayLink::refreshPeriodNanos() const {
    std::lock_guard lock(m_linkMutex);
    return m_refreshPeriodNanos;
}

void WaveformDisplayLink::run(uint64_t periodNanos) {
    // steady_clock is CLOCK_MONOTONIC, the host clock, so the wake times are host times.
    using Clock = std::chrono::steady_clock;
    uint64_t next = HostClock::nowNanoseconds() + periodNanos;
    std::unique_lock lock(m_wakeMutex);
    while (true) {
        const Clock::time_point wake{std::chrono::nanoseconds(next)};
        // True means stopping; a timeout returns false and the tick is due.
        if (m_wake.wait_until(lock, wake, [this] { return m_stopping; })) {
            return;
        }
        // Released during the tick so that stop() can set the flag meanwhile; the next wait checks
        // it before sleeping.
        lock.unlock();
        frame();
        lock.lock();
        next += periodNanos;
        // A tick that came late skips the refreshes it missed instead of catching up in a burst.
        const uint64_t now = HostClock::nowNanoseconds();
        if (next <= now) {
            // Stays on the original grid: with period 10, next 100 and now 125, it adds (25 / 10 +
            // 1) * 10 = 30, giving 130.
            next += ((now - next) / periodNanos + 1) * periodNanos;
        }
    }
}

WaveformDisplayLink::Tick WaveformDisplayLink::frame(std::optional<uint64_t> stampedHostTime) {
    const uint64_t entry = HostClock::nowNanoseconds();
    uint64_t target = 0;
    uint64_t vsyncDelta = 0;
    uint64_t interval = 0;
    uint64_t period = 0;
    {
        std::lock_guard lock(m_linkMutex);
        if (stampedHostTime) {
            const Timebase base = timebase();
            target =
                base.denom == 0 ? *stampedHostTime : *stampedHostTime * base.numer / base.denom;
        } else {
            target = entry + m_refreshPeriodNanos;
        }
        // Zero on the first tick or when the target has not advanced, which also keeps the
        // unsigned subtraction from wrapping.
        vsyncDelta =
            m_lastOutputNanos != 0 && target > m_lastOutputNanos ? target - m_lastOutputNanos : 0;
        interval =
            m_lastEntryNanos != 0 && entry >= m_lastEntryNanos ? entry - m_lastEntryNanos : 0;
        m_lastOutputNanos = target;
        m_lastEntryNanos = entry;
        period = m_refreshPeriodNanos;
    }
    const std::optional<WaveformMotionState::Applied> applied = m_motion.apply(target);
    const uint64_t work = HostClock::nowNanoseconds() - entry;
    const bool requested = applied && applied->requestedRefresh;
    // Only the request that flips the flag from false posts a call.
    if (requested && !m_refreshPosted.exchange(true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the callback, so a request arriving while it runs posts a new
                // call.
                m_refreshPosted = false;
                if (m_onMainRefresh) {
                    m_onMainRefresh();
                }
            },
            Qt::QueuedConnection);
    }
    if (applied && m_onApplied) {
        m_onApplied();
    }
    const Tick tick{.intervalNanos = interval,
                    .workNanos = work,
                    .vsyncDeltaNanos = vsyncDelta,
                    .refreshPeriodNanos = period,
                    .assetSeconds = applied ? applied->assetSeconds : 0,
                    .requestedMainRefresh = requested,
                    .targetHostNanos = target};
    if (m_onTick) {
        m_onTick(tick);
    }
    return tick;
}
