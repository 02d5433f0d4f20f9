#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class QScreen;
class WaveformMotionState;

// The waveform band's display tick: a thread of its own wakes at the refresh rate of the
// window's screen, on absolute host-clock times, and applies the band's motion plan for the
// moment the coming frame will be shown. A tick that leaves the plan asks the main thread for
// one refresh; several asks before it runs make one run.
class WaveformDisplayLink : public QObject {
    Q_OBJECT
public:
    // The timing of one tick, nanoseconds of the host clock.
    struct Tick {
        uint64_t intervalNanos = 0;
        uint64_t workNanos = 0;
        uint64_t vsyncDeltaNanos = 0;
        uint64_t refreshPeriodNanos = 0;
        double assetSeconds = 0;
        bool requestedMainRefresh = false;
        // The host time the frame was computed for.
        uint64_t targetHostNanos = 0;
    };

    // Something that runs the ticks on a thread of its own instead of the link's thread (the
    // band's render thread): it calls frame() once per refresh while ticking.
    class Ticker {
    public:
        virtual ~Ticker() = default;
        virtual void startTicking(WaveformDisplayLink& link, uint64_t periodNanos) = 0;
        // Returns after any tick in progress has ended.
        virtual void stopTicking() = 0;
        virtual bool isTicking() const = 0;
    };

    // Converts the host clock's units to nanoseconds: numerator / denominator.
    struct Timebase {
        uint32_t numer = 1;
        uint32_t denom = 1;
    };
    static Timebase timebase();

    static constexpr double fallbackRefreshRate = 60.0;

    // A screen's number: a hash of its name. Nothing without a screen.
    static std::optional<uint32_t> displayID(const QScreen* screen);
    // The refresh rate of the screen with that number; 60 Hz when unknown.
    static double refreshRate(uint32_t displayID);

    // `onMainRefresh` runs on the main thread; `onTick` and `onApplied` (after an apply that
    // found a plan) on the tick's thread.
    WaveformDisplayLink(WaveformMotionState& motion, std::function<void()> onMainRefresh,
                        std::function<void(const Tick&)> onTick,
                        std::function<void()> onApplied = {});
    ~WaveformDisplayLink() override;

    // Runs for the display; nothing for none (a running tick keeps running), nothing for the
    // display it already runs for.
    void start(std::optional<uint32_t> displayID);
    void stop();

    // From the next start on, the ticks run on the ticker's thread; nothing for the link's own.
    void setTicker(Ticker* ticker);

    bool isRunning() const { return m_ticker ? m_ticker->isTicking() : m_thread.joinable(); }
    std::optional<uint32_t> activeDisplayID() const { return m_activeDisplayID; }
    uint64_t refreshPeriodNanos() const;

    // One tick's work: the frame shows at the stamped host time, or one refresh period from now
    // when there is no stamp.
    Tick frame(std::optional<uint64_t> stampedHostTime = std::nullopt);

private:
    void run(uint64_t periodNanos);

    WaveformMotionState& m_motion;
    std::function<void()> m_onMainRefresh;
    std::function<void(const Tick&)> m_onTick;
    std::function<void()> m_onApplied;
    std::atomic<bool> m_refreshPosted = false;
    Ticker* m_ticker = nullptr;

    std::optional<uint32_t> m_activeDisplayID;
    std::thread m_thread;
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    bool m_stopping = false;

    mutable std::mutex m_linkMutex;
    uint64_t m_lastOutputNanos = 0;
    uint64_t m_lastEntryNanos = 0;
    uint64_t m_refreshPeriodNanos = 0;
};
