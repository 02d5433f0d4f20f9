#pragma once

#include "Diagnostics/WaveformStutterProbeFlags.h"
#include "Diagnostics/WaveformStutterProbeKind.h"
#include "Diagnostics/WaveformStutterProbeWorkTiming.h"
#include "Platform/HostClock.h"
#include "Platform/SerialTaskQueue.h"

#include <QFile>
#include <QMetaObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class UserDefaults;

// Measures whether the scrolling waveform band keeps up with the display. The band reports
// every display tick, configure pass, tile delivery and tile refresh with its timings; the
// probe keeps per-second totals and writes event lines (slow work, late ticks), one summary
// line per second and, with "WaveformProbeTraceTicks", one line per tick to
// "waveform-stutter.log" in the logs folder. It measures only while "DebugLoggingEnabled" is on
// and follows both settings as they change.
//
// Reports come from the main thread and from the display tick's thread: they only update the
// totals and queue records under one lock, and every file write happens on the probe's own
// serial queue, at the latest one flush period after the record was made, or at once when
// 256 records are waiting. Host times are nanoseconds of the host clock.
class WaveformStutterProbe {
public:
    using WorkTiming = WaveformStutterProbeWorkTiming;
    using Flags = WaveformStutterProbeFlags;
    using Kind = WaveformStutterProbeKind;

    static constexpr std::chrono::nanoseconds kFlushPeriod = std::chrono::seconds(2);

    // The one probe of the process over the standard settings and log file, made on first use
    // (when the first waveform band is made) and kept for the life of the process.
    static WaveformStutterProbe& shared();

    WaveformStutterProbe(UserDefaults& defaults, QString logFilePath,
                         HostClock::NowFunction now = HostClock::system(),
                         std::chrono::nanoseconds flushPeriod = kFlushPeriod);
    // Stops following the settings and writes the records still waiting.
    ~WaveformStutterProbe();
    WaveformStutterProbe(const WaveformStutterProbe&) = delete;
    WaveformStutterProbe& operator=(const WaveformStutterProbe&) = delete;

    // Every report returns at once, may come from any thread and does nothing while the probe
    // is disabled.

    // A one-line description of the band's configuration, written verbatim; starts a new time
    // origin for the lines and a fresh second.
    void noteSession(const QString& description);
    // One display tick: the work done in it, the time since the previous tick, the vsync delta
    // the display reports, the display's refresh period (0 for a value the band does not
    // have), the asset time shown, and whether the tick asked the main thread for a refresh.
    void noteFrame(uint64_t workNanos, uint64_t intervalNanos, uint64_t vsyncDeltaNanos,
                   uint64_t refreshPeriodNanos, double assetSeconds, bool requestedMainRefresh);
    // One configure pass of the band on the main thread.
    void noteConfigure(uint64_t workNanos, const WorkTiming& timing, double assetTime);
    // One tile image delivered and installed.
    void noteTileDelivery(uint64_t workNanos, const WorkTiming& timing, double assetTime);
    // One main-thread refresh of the tile layers that a tick asked for.
    void noteTileRefresh(uint64_t workNanos, const WorkTiming& timing, double assetTime);

    // Whether the band should measure at all.
    bool isEnabled() const;

    QString logFilePath() const { return m_logFilePath; }
    // The logs folder + "/Orsan/waveform-stutter.log".
    static QString defaultLogFilePath();

    // Blocks until the serial queue has done everything asked of it so far (a drain that the
    // 256th waiting record asked for included), without draining itself.
    void waitForWriter();
    // Writes every record waiting now and returns when the file has them.
    void flush();

private:
    // Totals since startNanos; 0 there means the second has not started.
    struct SecondAccumulator {
        uint64_t startNanos = 0;
        int32_t ticks = 0;
        int32_t coalescedTicks = 0;
        // Nothing measures vsync gaps; the summary line keeps the column at 0.
        int32_t vsyncGaps = 0;
        int32_t configureCalls = 0;
        int32_t installs = 0;
        int32_t removes = 0;
        uint64_t maxTickIntervalNanos = 0;
        uint64_t maxVsyncDeltaNanos = 0;
        uint64_t maxTickWorkNanos = 0;
        uint64_t maxConfigureWorkNanos = 0;
        int64_t tileFirst = 0;
        int64_t tileLast = 0;

        void reset(uint64_t start) { *this = SecondAccumulator{.startNanos = start}; }
    };

    // One line to be written; fields its kind does not use stay 0.
    struct Record {
        Kind kind = Kind::session;
        uint64_t hostNanos = 0;
        double assetTime = 0;
        WorkTiming timing{};
        uint64_t workNanos = 0;
        int32_t ticks = 0;
        int32_t coalescedTicks = 0;
        int32_t maxCoalesced = 0;
        int32_t vsyncGaps = 0;
        int32_t configureCalls = 0;
        uint64_t tickIntervalNanos = 0;
        int64_t leadNanos = 0;
        uint64_t vsyncDeltaNanos = 0;
        uint64_t maxConfigureWorkNanos = 0;
        uint64_t refreshPeriodNanos = 0;
        QString text{};
    };

    struct State {
        bool isEnabled = false;
        bool isTracing = false;
        std::vector<Record> records;
        SecondAccumulator second;
        uint64_t sessionStartNanos = 0;
    };

    void refreshEnabled();
    // Runs the report under the lock while enabled; the report adds its records to the list.
    template <class Report>
    void append(Report&& report);
    void drain();
    void write(const QByteArray& text);
    static QString format(const Record& record, uint64_t sessionStart);

    UserDefaults& m_defaults;
    const HostClock::NowFunction m_now;
    const QString m_logFilePath;

    mutable std::mutex m_stateMutex;
    State m_state;

    // Touched only on the writer queue.
    std::unique_ptr<QFile> m_handle;
    QMetaObject::Connection m_defaultsObserver;
    // Declared last, so it stops first, while the members its tasks use still exist.
    SerialTaskQueue m_writerQueue;
};
