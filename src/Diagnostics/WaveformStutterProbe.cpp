/*
 * Collects timing reports for waveform work in memory and writes them later as text lines to a log
 * file. Each report runs through append, which holds the state lock while the report updates the
 * running second and adds records, and asks for a drain once enough of them wait. Display ticks
 * also close the running second, so the summary line depends on them and not on a timer. The
 * writer queue runs drain, which takes the whole list under the lock, then formats and writes it
 * with the lock released.
 */
#include "Diagnostics/WaveformStutterProbe.h"

#include "Diagnostics/DiagnosticsLogger.h"
#include "Diagnostics/LogLine.h"
#include "Platform/NumberText.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace {

constexpr uint64_t kNanosPerSecond = 1'000'000'000;
// Work this long in one piece takes half of a 120 Hz display frame; it is logged on its own.
constexpr uint64_t kSlowWorkNanos = 4'000'000;
// Waiting records that make the writer drain at once rather than at the next flush.
constexpr size_t kDrainCount = 256;
// Twice the drain count, so another 256 records fit without a reallocation while a requested drain
// waits its turn.
constexpr size_t kReservedRecords = 512;

// The per-second totals are 32-bit; a sum that would pass the limit stays at it.
void addSaturating(int32_t& total, int64_t amount) {
    // The sum is made in 64 bits because signed 32-bit overflow is undefined; a total of
    // 2147483647 plus 1 is clamped back to 2147483647.
    const int64_t sum = int64_t{total} + amount;
    total = static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                     std::numeric_limits<int32_t>::max()));
}

QString milliseconds(uint64_t nanos) {
    return NumberText::fixed(static_cast<double>(nanos) / 1e6, 2);
}

// Both ends are written, so a first tile of 3 and a last tile of 7 give "3...7".
QString tileRange(const WaveformStutterProbeWorkTiming& timing) {
    return QString::number(timing.tileFirst) + QStringLiteral("...") +
           QString::number(timing.tileLast);
}

// Display ticks a second at the refresh period, to the nearest whole tick (halves away from
// zero); 0 when the period is unknown.
int64_t expectedTicks(uint64_t refreshPeriodNanos) {
    if (refreshPeriodNanos == 0) {
        return 0;
    }
    // A period of 16,666,667 ns gives 59.9999988 and so 60 ticks; cutting off the fraction would
    // give 59.
    return std::llround(1e9 / static_cast<double>(refreshPeriodNanos));
}

} // namespace

// C++ initialises a static local once even when several threads make the first call together: the
// others wait until the probe is built.
WaveformStutterProbe& WaveformStutterProbe::shared() {
    // Never destroyed: the band may report until the process ends.
    static WaveformStutterProbe* probe =
        new WaveformStutterProbe(UserDefaults::standard(), defaultLogFilePath());
    return *probe;
}

WaveformStutterProbe::WaveformStutterProbe(UserDefaults& defaults, QString logFilePath,
                                           HostClock::NowFunction now,
                                           std::chrono::nanoseconds flushPeriod)
    : m_defaults(defaults)
    , m_now(std::move(now))
    , m_logFilePath(std::move(logFilePath)) {
    m_state.records.reserve(kReservedRecords);
    // The state starts out disabled, so without this first read the probe would stay silent until
    // some setting changed.
    refreshEnabled();
    // Any change of any key: the settings are cheap to read again.
    m_defaultsObserver = QObject::connect(&m_defaults, &UserDefaults::changed,
                                          [this](const QString&) { refreshEnabled(); });
    m_writerQueue.repeat(flushPeriod, [this] { drain(); });
}

WaveformStutterProbe::~WaveformStutterProbe() {
    // The connection was made without a context object, so Qt would go on calling the lambda, with
    // a dangling this, after the probe is gone.
    QObject::disconnect(m_defaultsObserver);
    // The last drain is queued rather than called here because write may run only on the writer
    // queue.
    m_writerQueue.async([this] { drain(); });
}

QString WaveformStutterProbe::defaultLogFilePath() {
    // Only the folder of the diagnostics log's path is used, which puts both logs side by side.
    return QFileInfo(DiagnosticsLogger::defaultLogFilePath()).absolutePath() +
           QStringLiteral("/waveform-stutter.log");
}

// The answer can be out of date as soon as the lock is released; append checks the flag again, so
// a report made on an old answer is simply dropped.
bool WaveformStutterProbe::isEnabled() const {
    std::lock_guard lock(m_stateMutex);
    return m_state.isEnabled;
}

void WaveformStutterProbe::refreshEnabled() {
    const bool enabled = m_defaults.plainBool(QStringLiteral("DebugLoggingEnabled"));
    const bool tracing = m_defaults.plainBool(QStringLiteral("WaveformProbeTraceTicks"));
    std::lock_guard lock(m_stateMutex);
    // Stored before the early return, because tracing can change while the enabled flag stays the
    // same.
    m_state.isTracing = tracing;
    if (m_state.isEnabled == enabled) {
        return;
    }
    m_state.isEnabled = enabled;
    // A start of 0 leaves the second unstarted, so the time spent disabled is not counted and the
    // next tick sets the start.
    m_state.second.reset(0);
    if (enabled) {
        m_state.sessionStartNanos = m_now();
    }
    // Records still waiting are written all the same.
}

// The enabled check and the report happen under one lock, so a report cannot land in the state
// after the probe was switched off. The report must not call append or isEnabled itself, since the
// mutex is not recursive. It should also stay short, because the other reporting threads wait for
// it.
template <class Report>
void WaveformStutterProbe::append(Report&& report) {
    size_t waiting = 0;
    {
        std::lock_guard lock(m_stateMutex);
        if (!m_state.isEnabled) {
            return;
        }
        report(m_state);
        waiting = m_state.records.size();
    }
    // Queued after the lock is released, so posting the task never holds up another report. Each
    // report that still finds 256 or more records waiting asks again; a surplus drain finds the
    // list empty and returns.
    if (waiting >= kDrainCount) {
        m_writerQueue.async([this] { drain(); });
    }
}

void WaveformStutterProbe::noteSession(const QString& description) {
    append([&](State& state) {
        // The clock is read inside the report, under the lock, so records are queued in the order
        // of their clock readings.
        const uint64_t now = m_now();
        // The second starts at this moment instead of at the next tick, and the session's own line
        // gets time 0 because its host time is also the new origin.
        state.second.reset(now);
        state.sessionStartNanos = now;
        state.records.push_back({.kind = Kind::session, .hostNanos = now, .text = description});
    });
}

// One tick can queue up to four records with the same host time, in this order: trace, late tick,
// slow work and second summary. The totals are updated first, so a summary made by this tick
// already contains it.
void WaveformStutterProbe::noteFrame(uint64_t workNanos, uint64_t intervalNanos,
                                     uint64_t vsyncDeltaNanos, uint64_t refreshPeriodNanos,
                                     double assetSeconds, bool requestedMainRefresh) {
    append([&](State& state) {
        const uint64_t now = m_now();
        SecondAccumulator& second = state.second;
        addSaturating(second.ticks, 1);
        second.maxTickWorkNanos = std::max(second.maxTickWorkNanos, workNanos);
        second.maxVsyncDeltaNanos = std::max(second.maxVsyncDeltaNanos, vsyncDeltaNanos);
        if (intervalNanos != 0) {
            second.maxTickIntervalNanos = std::max(second.maxTickIntervalNanos, intervalNanos);
        }
        // A refresh asked for here shares its counter with the configure passes; noteTileRefresh
        // leaves that counter alone, so the refresh is not counted twice.
        if (requestedMainRefresh) {
            addSaturating(second.configureCalls, 1);
        }

        if (state.isTracing) {
            // For a trace record maxCoalesced carries the request flag, 1 or 0, and is written as
            // the third value of the line.
            state.records.push_back({.kind = Kind::trace,
                                     .hostNanos = now,
                                     .assetTime = assetSeconds,
                                     .workNanos = workNanos,
                                     .maxCoalesced = requestedMainRefresh ? 1 : 0,
                                     .tickIntervalNanos = intervalNanos,
                                     .vsyncDeltaNanos = vsyncDeltaNanos,
                                     .refreshPeriodNanos = refreshPeriodNanos});
        }
        // A tick more than one and a half periods after the previous one means the display
        // showed at least one frame without a new picture from the band.
        if (refreshPeriodNanos != 0 &&
            intervalNanos > refreshPeriodNanos + refreshPeriodNanos / 2) {
            // With a period of 8,333,333 ns the integer half is 4,166,666, so an interval of
            // 12,499,999 ns is still on time and 12,500,000 ns is late. An interval of 0 never is.
            addSaturating(second.coalescedTicks, 1);
            state.records.push_back({.kind = Kind::lateTick,
                                     .hostNanos = now,
                                     .assetTime = assetSeconds,
                                     .workNanos = workNanos,
                                     .tickIntervalNanos = intervalNanos,
                                     .vsyncDeltaNanos = vsyncDeltaNanos,
                                     .refreshPeriodNanos = refreshPeriodNanos});
        }
        if (workNanos >= kSlowWorkNanos) {
            state.records.push_back({.kind = Kind::slowWork,
                                     .hostNanos = now,
                                     .assetTime = assetSeconds,
                                     .workNanos = workNanos});
        }
        // Work reported before the first tick is already in the totals and stays there; only the
        // start time is set now.
        if (second.startNanos == 0) {
            second.startNanos = now;
        } else if (now >= second.startNanos && now - second.startNanos >= kNanosPerSecond) {
            // The tick that closes a second counts in it.
            WorkTiming tiles;
            tiles.installs = second.installs;
            tiles.removes = second.removes;
            tiles.tileFirst = second.tileFirst;
            tiles.tileLast = second.tileLast;
            // Designated initialisers have to follow the declaration order of Record, so a field
            // moved there has to move here as well.
            state.records.push_back({.kind = Kind::second,
                                     .hostNanos = now,
                                     .assetTime = assetSeconds,
                                     .timing = tiles,
                                     .workNanos = second.maxTickWorkNanos,
                                     .ticks = second.ticks,
                                     .coalescedTicks = second.coalescedTicks,
                                     .vsyncGaps = second.vsyncGaps,
                                     .configureCalls = second.configureCalls,
                                     .tickIntervalNanos = second.maxTickIntervalNanos,
                                     .vsyncDeltaNanos = second.maxVsyncDeltaNanos,
                                     .maxConfigureWorkNanos = second.maxConfigureWorkNanos,
                                     .refreshPeriodNanos = refreshPeriodNanos});
            // The next second starts at this tick's time, not a whole second after the old start,
            // so delays are not carried over. The tile range returns to 0...0 until a configure
            // pass or tile refresh reports one.
            second.reset(now);
        }
    });
}

void WaveformStutterProbe::noteConfigure(uint64_t workNanos, const WorkTiming& timing,
                                         double assetTime) {
    append([&](State& state) {
        const uint64_t now = m_now();
        SecondAccumulator& second = state.second;
        addSaturating(second.configureCalls, 1);
        second.maxConfigureWorkNanos = std::max(second.maxConfigureWorkNanos, workNanos);
        addSaturating(second.installs, timing.installs);
        addSaturating(second.removes, timing.removes);
        // The latest range replaces the earlier one: passes over 3...7 and then 5...9 leave 5...9
        // for the summary.
        second.tileFirst = timing.tileFirst;
        second.tileLast = timing.tileLast;
        if (workNanos >= kSlowWorkNanos) {
            // The caller's timing is const, so the flag is set on a copy; it lets the slow_work
            // line name the kind of pass it came from.
            WorkTiming marked = timing;
            marked.flags |= Flags::configure;
            state.records.push_back({.kind = Kind::slowWork,
                                     .hostNanos = now,
                                     .assetTime = assetTime,
                                     .timing = marked,
                                     .workNanos = workNanos});
        }
    });
}

// Adds to the install and remove totals but leaves the tile range and the longest main-thread work
// as they are, so a slow delivery shows up only in its own slow_work line.
void WaveformStutterProbe::noteTileDelivery(uint64_t workNanos, const WorkTiming& timing,
                                            double assetTime) {
    append([&](State& state) {
        const uint64_t now = m_now();
        addSaturating(state.second.installs, timing.installs);
        addSaturating(state.second.removes, timing.removes);
        if (workNanos >= kSlowWorkNanos) {
            WorkTiming marked = timing;
            marked.flags |= Flags::delivery;
            state.records.push_back({.kind = Kind::slowWork,
                                     .hostNanos = now,
                                     .assetTime = assetTime,
                                     .timing = marked,
                                     .workNanos = workNanos});
        }
    });
}

void WaveformStutterProbe::noteTileRefresh(uint64_t workNanos, const WorkTiming& timing,
                                           double assetTime) {
    append([&](State& state) {
        const uint64_t now = m_now();
        SecondAccumulator& second = state.second;
        addSaturating(second.installs, timing.installs);
        addSaturating(second.removes, timing.removes);
        second.tileFirst = timing.tileFirst;
        second.tileLast = timing.tileLast;
        // Shares its maximum with the configure passes, so max_main_work_ms is the longer of the
        // two kinds of work.
        second.maxConfigureWorkNanos = std::max(second.maxConfigureWorkNanos, workNanos);
        if (workNanos >= kSlowWorkNanos) {
            // The flags go through as the caller set them; unlike the configure and delivery
            // reports, this one adds no bit of its own.
            state.records.push_back({.kind = Kind::slowWork,
                                     .hostNanos = now,
                                     .assetTime = assetTime,
                                     .timing = timing,
                                     .workNanos = workNanos});
        }
    });
}

void WaveformStutterProbe::waitForWriter() {
    m_writerQueue.waitUntilIdle();
}

void WaveformStutterProbe::flush() {
    // Records queued before this call are in the list by the time this drain runs, or an earlier
    // drain has already taken them.
    m_writerQueue.async([this] { drain(); });
    m_writerQueue.waitUntilIdle();
}

void WaveformStutterProbe::drain() {
    std::vector<Record> records;
    uint64_t sessionStart = 0;
    {
        std::lock_guard lock(m_stateMutex);
        // Returning here also means that no folder or file is made until there is something to
        // write.
        if (m_state.records.empty()) {
            return;
        }
        // The list keeps a fresh reservation, so reports do not grow it under the lock.
        records.reserve(kReservedRecords);
        // Swapping exchanges the buffers without copying a record, which keeps the time under the
        // lock short.
        records.swap(m_state.records);
        // Read under the same lock as the list, so the whole batch is timed from one origin.
        sessionStart = m_state.sessionStartNanos;
    }
    QByteArray text;
    for (const Record& record : records) {
        text += format(record, sessionStart).toUtf8();
    }
    write(text);
}

void WaveformStutterProbe::write(const QByteArray& text) {
    // The file handle has no lock of its own; keeping to this queue is what protects it.
    assert(m_writerQueue.isCurrent());
    if (!m_handle) {
        // On failure the batch is dropped and the handle stays empty, so the next batch tries the
        // folder and the file again.
        if (!QDir().mkpath(QFileInfo(m_logFilePath).absolutePath())) {
            return;
        }
        auto file = std::make_unique<QFile>(m_logFilePath);
        // Append keeps the lines already in the file, and without Qt's buffer each batch is handed
        // to the system within the write call.
        if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            return;
        }
        // Kept only after a successful open, so a handle that is set is an open file.
        m_handle = std::move(file);
    }
    // A failed write loses this batch only: the next one opens the file again.
    if (m_handle->write(text) != text.size()) {
        m_handle.reset();
    }
}

// Works from its arguments alone, so it needs no lock and can run while new reports arrive.
QString WaveformStutterProbe::format(const Record& record, uint64_t sessionStart) {
    // A record made before the current origin but drained after it gets time 0; the unsigned
    // difference would otherwise wrap to an enormous number.
    const double seconds = record.hostNanos >= sessionStart
                               ? static_cast<double>(record.hostNanos - sessionStart) /
                                     static_cast<double>(kNanosPerSecond)
                               : 0.0;
    const QString time = NumberText::fixed(seconds, 3).rightJustified(9, QLatin1Char(' '));
    const WorkTiming& timing = record.timing;
    const QString asset = NumberText::fixed(record.assetTime, 3);

    switch (record.kind) {
    case Kind::session:
        return time + QStringLiteral("  session ") + record.text + QLatin1Char('\n');
    // In a summary the single-value fields hold the second's maxima, such as the longest tick work
    // in workNanos, while the expected count uses the refresh period of the tick that closed the
    // second.
    case Kind::second:
        return LogLine(time + QStringLiteral("  second"))
                   .field("ticks", record.ticks)
                   .field("expected", expectedTicks(record.refreshPeriodNanos))
                   .field("late_updates", record.coalescedTicks)
                   .field("vsync_gaps", record.vsyncGaps)
                   .field("main_refreshes", record.configureCalls)
                   .field("max_tick_interval_ms", milliseconds(record.tickIntervalNanos))
                   .field("max_vsync_delta_ms", milliseconds(record.vsyncDeltaNanos))
                   .field("max_frame_work_ms", milliseconds(record.workNanos))
                   .field("max_main_work_ms", milliseconds(record.maxConfigureWorkNanos))
                   .field("installs", timing.installs)
                   .field("removes", timing.removes)
                   .field("tiles", tileRange(timing))
                   .field("asset_time", asset)
                   .text() +
               QLatin1Char('\n');
    // A slow tick reported by noteFrame has no step timings, so its steps show zero, its tiles
    // 0...0 and its events "-".
    case Kind::slowWork:
        return LogLine(time + QStringLiteral("  slow_work"))
                   .field("total_ms", milliseconds(record.workNanos))
                   .field("geometry_ms", milliseconds(timing.geometryNanos))
                   .field("ensure_tiles_ms", milliseconds(timing.ensureTilesNanos))
                   .field("keys_ms", milliseconds(timing.keyBuildNanos))
                   .field("prune_ms", milliseconds(timing.pruneNanos))
                   .field("install_ms", milliseconds(timing.installNanos))
                   .field("position_ms", milliseconds(timing.positionNanos))
                   .field("commit_ms", milliseconds(timing.commitNanos))
                   .field("installs", timing.installs)
                   .field("removes", timing.removes)
                   .field("tiles", tileRange(timing))
                   .field("events", timing.flags.text())
                   .field("coalesced", record.maxCoalesced)
                   .field("asset_time", asset)
                   .text() +
               QLatin1Char('\n');
    case Kind::lateTick:
        return LogLine(time + QStringLiteral("  late_tick"))
                   .field("coalesced", record.maxCoalesced)
                   .field("interval_ms", milliseconds(record.tickIntervalNanos))
                   .field("refresh_ms", milliseconds(record.refreshPeriodNanos))
                   .field("vsync_delta_ms", milliseconds(record.vsyncDeltaNanos))
                   .field("work_ms", milliseconds(record.workNanos))
                   .field("tiles", tileRange(timing))
                   .field("events", timing.flags.text())
                   .field("asset_time", asset)
                   .text() +
               QLatin1Char('\n');
    // The values carry no names, so their order is the format: adding or moving one shifts the
    // columns for whoever reads the log.
    case Kind::trace:
        return LogLine(time + QStringLiteral("  tick"))
                   .words(milliseconds(record.tickIntervalNanos))
                   .words(NumberText::signedFixed(static_cast<double>(record.leadNanos) / 1e6, 2))
                   .words(QString::number(record.maxCoalesced))
                   .words(milliseconds(record.workNanos))
                   .words(milliseconds(record.vsyncDeltaNanos))
                   .words(QString::number(timing.installs))
                   .words(QString::number(timing.removes))
                   .words(QString::number(timing.tileFirst))
                   .words(asset)
                   .words(timing.flags.text())
                   .text() +
               QLatin1Char('\n');
    }
    // Reached only for a value outside the enum; drain then adds no text for the record.
    return {};
}
