/*
 * Drives the probe with a hand-set host clock and compares the text it writes to a log in a
 * temporary folder. A test switches settings in the defaults store, moves the clock, reports ticks
 * and work, then flushes and reads the file. The clock must be set before the report it belongs
 * to. Records wait in memory until a flush, the timer, a full batch or the probe's end, so reading
 * earlier finds nothing new.
 */
#include "Diagnostics/WaveformStutterProbe.h"
#include "Platform/UserDefaults.h"
#include "support/EventLoopWaiting.h"
#include "support/HostClockUnits.h"
#include "support/LogLines.h"
#include "support/ScopedEnvironmentVariable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

using namespace HostClockUnits;

namespace {

using Flags = WaveformStutterProbe::Flags;
using WorkTiming = WaveformStutterProbe::WorkTiming;

// Host time at which each test starts; far from 0, which the probe reads as "not started".
constexpr uint64_t kStart = 500 * s;
// Long enough that only a flush or the 256th record writes during a test.
constexpr auto kNoTimer = std::chrono::hours(1);

// Probes made here keep using the fixture's clock and settings, so they must end before it does;
// the tests hold them in local variables for that reason.
class WaveformStutterProbeTest : public ::testing::Test {
protected:
    // Neither folder of this path exists at the start. The first successful write makes them,
    // which lets a test take a missing folder as proof that nothing was written.
    QString logPath() const {
        return m_dir.filePath(QStringLiteral("state/Orsan/waveform-stutter.log"));
    }

    // A failed assertion leaves only this helper: the test is marked as failed but carries on with
    // the old setting.
    void setSetting(const char* key, bool on) {
        ASSERT_TRUE(m_defaults.set(QString::fromLatin1(key), UserDefaults::Value(on)));
    }

    std::unique_ptr<WaveformStutterProbe>
    makeProbe(std::chrono::nanoseconds flushPeriod = kNoTimer) {
        // The probe reads time through this callback and not from the system, so a test can step
        // over hours or stop one nanosecond short of a limit.
        return std::make_unique<WaveformStutterProbe>(
            m_defaults, logPath(), [this] { return m_now.load(); }, flushPeriod);
    }
    // The setting is on before the probe exists, so log times count from the clock's value at
    // construction. Call at() first when another origin is wanted.
    std::unique_ptr<WaveformStutterProbe> makeEnabledProbe() {
        setSetting("DebugLoggingEnabled", true);
        return makeProbe();
    }

    void at(uint64_t hostNanos) { m_now = hostNanos; }

    // The check for a torn file runs with each read, also while a test polls a file that the flush
    // timer is still writing to.
    QStringList fileLines() const {
        bool torn = false;
        const QStringList lines = logFileLines(logPath(), &torn);
        EXPECT_FALSE(torn);
        return lines;
    }
    // Relies on flush() returning only after the waiting records have been written, as the file is
    // read straight away.
    QStringList flushedLines(WaveformStutterProbe& probe) const {
        probe.flush();
        return fileLines();
    }

    // Must stay above m_defaults, whose initialiser takes its path from this folder; members are
    // built in the order of declaration.
    QTemporaryDir m_dir;
    UserDefaults m_defaults{m_dir.filePath(QStringLiteral("defaults.plist"))};
    // Atomic, so the clock callback may run on another thread while the test moves the time.
    std::atomic<uint64_t> m_now{kStart};
};

// The value of "key=" in a line, empty when it has none.
QString fieldValue(const QString& line, const QString& key) {
    // The key must open a space-separated part and be followed by "=", so "installs" finds
    // installs=3 but "ticks" does not match inside a longer key. The first match wins, and a value
    // that holds a space is cut at it.
    for (const QString& part : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (part.startsWith(key + QLatin1Char('='))) {
            return part.mid(key.size() + 1);
        }
    }
    return {};
}

// Counts matching lines, not matches: a line that holds the text twice adds one.
int countContaining(const QStringList& lines, const char* text) {
    return static_cast<int>(lines.filter(QLatin1String(text)).size());
}

TEST(WaveformStutterProbeFlagsTest, TextNamesTheSetFlagsInDeclarationOrder) {
    // The names follow the fixed order of the flags and not the order in which they were combined,
    // so request | install reads "install+request". A bit without a name adds nothing: 128 alone
    // gives "-", just like no flags.
    const struct {
        Flags flags;
        const char* text;
    } cases[] = {
        {Flags{}, "-"},
        {Flags::request | Flags::install, "install+request"},
        {Flags::delivery | Flags::remove, "remove+delivery"},
        {Flags::install | Flags::remove | Flags::request | Flags::range | Flags::configure |
             Flags::reset | Flags::delivery,
         "install+remove+request+range+configure+reset+delivery"},
        {Flags{128}, "-"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.flags.text(), QLatin1String(c.text)) << c.flags.rawValue;
    }
}

TEST_F(WaveformStutterProbeTest, WhileDisabledReportsChangeNothingAndNoFileIsMade) {
    auto probe = makeProbe();
    EXPECT_FALSE(probe->isEnabled());
    // An enabled probe would log these reports: 9 ms of work is above the 4 ms limit for slow
    // work, and a 90 ms interval is far beyond one and a half periods of 16.67 ms.
    WorkTiming timing;
    timing.installs = 5;
    probe->noteSession(QStringLiteral("band"));
    probe->noteFrame(9'000'000, 90'000'000, 0, 16'666'667, 1.0, true);
    probe->noteConfigure(9'000'000, timing, 1.0);
    probe->noteTileDelivery(9'000'000, timing, 1.0);
    probe->noteTileRefresh(9'000'000, timing, 1.0);
    probe->flush();
    // The check is on the folder and not the file, so even a flush that only prepares the path
    // would fail here.
    EXPECT_FALSE(QDir(m_dir.filePath(QStringLiteral("state"))).exists());

    // Nothing of the above counts in the first second measured after enabling.
    setSetting("DebugLoggingEnabled", true);
    EXPECT_TRUE(probe->isEnabled());
    // The first tick after enabling opens a second, and the one a full second later closes it and
    // is counted, which gives ticks=2. A tick or an install kept from the disabled time would
    // raise ticks or installs.
    probe->noteFrame(0, 0, 0, 0, 2.0, false);
    at(kStart + s);
    probe->noteFrame(0, 0, 0, 0, 3.0, false);
    EXPECT_EQ(flushedLines(*probe),
              QStringList{QStringLiteral(
                  "    1.000  second ticks=2 expected=0 late_updates=0 vsync_gaps=0 "
                  "main_refreshes=0 max_tick_interval_ms=0.00 max_vsync_delta_ms=0.00 "
                  "max_frame_work_ms=0.00 max_main_work_ms=0.00 installs=0 removes=0 "
                  "tiles=0...0 asset_time=3.000")});
}

TEST_F(WaveformStutterProbeTest, ATickIsLateBeyondOneAndAHalfRefreshPeriods) {
    const struct {
        uint64_t refreshPeriodNanos;
        uint64_t intervalNanos;
        bool late;
    } cases[] = {
        // 16 666 667 + 8 333 333 (the half, fraction dropped) = 25 000 000.
        {16'666'667, 25'000'000, false},
        {16'666'667, 25'000'001, true},
        // 3 + 1 = 4.
        {3, 4, false},
        {3, 5, true},
        {0, 10 * s, false},
        {16'666'667, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.refreshPeriodNanos << " " << c.intervalNanos);
        // Probes append to an existing file, so the lines of the previous case must go first. That
        // case's probe has already ended with its loop pass and cannot write again.
        QFile::remove(logPath());
        at(kStart);
        auto probe = makeEnabledProbe();
        // This tick only opens the second. The tick under test comes one second later and also
        // closes it, so there is a summary line in each case, preceded by a late_tick line when
        // the tick is late. Its 1 ms of work is too short to add a slow_work line.
        probe->noteFrame(0, 0, 0, 0, 0.0, false);
        at(kStart + s);
        probe->noteFrame(1'000'000, c.intervalNanos, 0, c.refreshPeriodNanos, 0.0, false);
        const QStringList lines = flushedLines(*probe);
        ASSERT_EQ(lines.size(), c.late ? 2 : 1);
        EXPECT_EQ(fieldValue(lines.last(), QStringLiteral("late_updates")),
                  c.late ? QStringLiteral("1") : QStringLiteral("0"));
        if (c.late) {
            EXPECT_TRUE(lines.first().startsWith(QStringLiteral("    1.000  late_tick ")));
        }
    }
}

TEST_F(WaveformStutterProbeTest, WorkOfFourMillisecondsOrMoreIsLoggedAsSlowWork) {
    WorkTiming timing;
    // Each part has its own value, so swapped columns would show. The parts add up to about 4.86
    // ms while some cases report 4.00: the total comes from the report's own argument and is not
    // summed from these.
    timing.geometryNanos = 100'000;
    timing.ensureTilesNanos = 200'000;
    timing.keyBuildNanos = 300'000;
    timing.pruneNanos = 400'000;
    timing.installNanos = 1'500'000;
    timing.positionNanos = 10'000;
    timing.commitNanos = 2'345'678;
    timing.flags = Flags::install;
    timing.tileFirst = -2;
    timing.tileLast = 7;
    timing.installs = 3;
    timing.removes = 1;
    // Times are rounded to two decimals, not cut: 2 345 678 ns reads 2.35.
    const QString timed = QStringLiteral(
        "geometry_ms=0.10 ensure_tiles_ms=0.20 keys_ms=0.30 prune_ms=0.40 install_ms=1.50 "
        "position_ms=0.01 commit_ms=2.35 installs=3 removes=1 tiles=-2...7");
    // A frame report carries no WorkTiming, so its slow_work line has zeros in these columns.
    const QString untimed = QStringLiteral(
        "geometry_ms=0.00 ensure_tiles_ms=0.00 keys_ms=0.00 prune_ms=0.00 install_ms=0.00 "
        "position_ms=0.00 commit_ms=0.00 installs=0 removes=0 tiles=0...0");

    enum class Report { frame, configure, delivery, refresh };
    // The limit is inclusive: 3 999 999 ns is silent and 4 000 000 ns is logged. Configure and
    // delivery add their own name to the flags of the timing, while a refresh passes them on
    // unchanged, hence plain "install" in the last row.
    const struct {
        Report report;
        uint64_t workNanos;
        QString expected; // empty: no line
    } cases[] = {
        {Report::frame, 3'999'999, {}},
        {Report::frame, 4'000'000,
         QStringLiteral("    1.235  slow_work total_ms=4.00 ") + untimed +
             QStringLiteral(" events=- coalesced=0 asset_time=3.250")},
        {Report::configure, 3'999'999, {}},
        {Report::configure, 4'000'000,
         QStringLiteral("    1.235  slow_work total_ms=4.00 ") + timed +
             QStringLiteral(" events=install+configure coalesced=0 asset_time=3.250")},
        {Report::delivery, 3'999'999, {}},
        {Report::delivery, 12'345'678,
         QStringLiteral("    1.235  slow_work total_ms=12.35 ") + timed +
             QStringLiteral(" events=install+delivery coalesced=0 asset_time=3.250")},
        {Report::refresh, 3'999'999, {}},
        {Report::refresh, 4'000'000,
         QStringLiteral("    1.235  slow_work total_ms=4.00 ") + timed +
             QStringLiteral(" events=install coalesced=0 asset_time=3.250")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.report) << " " << c.workNanos);
        QFile::remove(logPath());
        at(kStart);
        auto probe = makeEnabledProbe();
        // 1.234 567 890 s after the origin.
        at(kStart + 1'234'567'890);
        // Each case makes a single report. For the frame case this means the tick merely opens a
        // second, so no summary line can appear beside the slow_work line.
        switch (c.report) {
        case Report::frame:
            probe->noteFrame(c.workNanos, 0, 0, 0, 3.25, false);
            break;
        case Report::configure:
            probe->noteConfigure(c.workNanos, timing, 3.25);
            break;
        case Report::delivery:
            probe->noteTileDelivery(c.workNanos, timing, 3.25);
            break;
        case Report::refresh:
            probe->noteTileRefresh(c.workNanos, timing, 3.25);
            break;
        }
        // The clock stands at 1.234567890 s after the origin, which the line shows rounded to
        // three decimals as 1.235.
        EXPECT_EQ(flushedLines(*probe),
                  c.expected.isEmpty() ? QStringList{} : QStringList{c.expected});
    }
}

TEST_F(WaveformStutterProbeTest, ASecondClosesOnTheFirstTickOneSecondAfterItsStart) {
    // The origin lies a quarter second before the first tick.
    at(kStart - 250'000'000);
    auto probe = makeEnabledProbe();
    // The durations inside the timing stay zero, so the maxima in the summary can only come from
    // the work argument of each report.
    auto tiles = [](int32_t installs, int32_t removes, int64_t first, int64_t last) {
        WorkTiming timing;
        timing.installs = installs;
        timing.removes = removes;
        timing.tileFirst = first;
        timing.tileLast = last;
        return timing;
    };

    at(kStart);
    // The second starts here and not at the origin. Counted from the origin, it would already be
    // over at the tick 0.9 s from now.
    probe->noteFrame(1'000'000, 16'666'667, 100'000, 16'666'667, 10.0, true);
    at(kStart + 100'000'000);
    probe->noteConfigure(2'500'000, tiles(3, 1, 4, 9), 10.1);
    at(kStart + 200'000'000);
    // The far-off range 100...200 tells how ranges are treated: the summary shows 5...10, the
    // range reported last, and not a union such as 4...200.
    probe->noteTileDelivery(1'000'000, tiles(2, 0, 100, 200), 10.2);
    at(kStart + 300'000'000);
    probe->noteTileRefresh(3'000'000, tiles(1, 2, 5, 10), 10.3);
    at(kStart + 500'000'000);
    // The interval of 30 ms is above 25 ms, one and a half periods, so this tick is late. Its line
    // reads 0.750: half a second after the first tick plus the quarter second before it.
    probe->noteFrame(2'000'000, 30'000'000, 50'000, 16'666'667, 10.5, false);
    // One nanosecond short of a full second, so the second stays open and this tick is its third.
    at(kStart + s - 1);
    probe->noteFrame(1'500'000, 0, 200'000, 8'333'333, 10.9, true);
    // Closes the second, and counts in it.
    at(kStart + s);
    // The fourth tick sets expected: 1 s / 8 333 333 ns is 120, although the second began at a
    // rate of 60. Installs add up over the three kinds of report, 3 + 2 + 1 = 6, and removes
    // likewise, 1 + 0 + 2 = 3.
    probe->noteFrame(500'000, 8'000'000, 0, 8'333'333, 11.0, false);
    // The next second starts at the tick that closed the last one.
    at(kStart + 1'500'000'000);
    // The closing tick is not counted twice, so the next second holds just this tick and the one
    // at 2 s. Sums and maxima start again from zero: its longest interval is 16.67 ms and no
    // longer 30.
    probe->noteFrame(1'000'000, 16'666'667, 0, 0, 11.5, false);
    at(kStart + 2 * s);
    probe->noteFrame(0, 0, 0, 0, 12.0, false);

    EXPECT_EQ(
        flushedLines(*probe),
        (QStringList{
            QStringLiteral("    0.750  late_tick coalesced=0 interval_ms=30.00 refresh_ms=16.67 "
                           "vsync_delta_ms=0.05 work_ms=2.00 tiles=0...0 events=- "
                           "asset_time=10.500"),
            // main_refreshes: two ticks that asked for one and the configure pass; the tile
            // refresh's work counts as main work, the delivery's does not.
            QStringLiteral("    1.250  second ticks=4 expected=120 late_updates=1 vsync_gaps=0 "
                           "main_refreshes=3 max_tick_interval_ms=30.00 max_vsync_delta_ms=0.20 "
                           "max_frame_work_ms=2.00 max_main_work_ms=3.00 installs=6 removes=3 "
                           "tiles=5...10 asset_time=11.000"),
            QStringLiteral("    2.250  second ticks=2 expected=0 late_updates=0 vsync_gaps=0 "
                           "main_refreshes=0 max_tick_interval_ms=16.67 max_vsync_delta_ms=0.00 "
                           "max_frame_work_ms=1.00 max_main_work_ms=0.00 installs=0 removes=0 "
                           "tiles=0...0 asset_time=12.000"),
        }));
}

TEST_F(WaveformStutterProbeTest, ExpectedTicksAreTheRefreshRateToTheNearestWholeTick) {
    const struct {
        uint64_t refreshPeriodNanos;
        const char* expected;
    } cases[] = {
        {0, "0"},          {16'666'667, "60"}, {8'333'333, "120"}, {41'708'375, "24"}, // 23.976 Hz
        {2 * s, "1"}, // 0.5, half away from zero
        {4 * s, "0"}, // 0.25
        {1, "1000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refreshPeriodNanos);
        QFile::remove(logPath());
        at(kStart);
        auto probe = makeEnabledProbe();
        // The period is given as 0 here and set only on the closing tick, which shows that
        // expected is taken from that one. Both intervals are 0, so a late_tick line cannot appear
        // and the summary stands alone.
        probe->noteFrame(0, 0, 0, 0, 0.0, false);
        at(kStart + s);
        probe->noteFrame(0, 0, 0, c.refreshPeriodNanos, 0.0, false);
        const QStringList lines = flushedLines(*probe);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(fieldValue(lines.first(), QStringLiteral("expected")), QLatin1String(c.expected));
    }
}

TEST_F(WaveformStutterProbeTest, TracingWritesEveryTickBeforeItsOtherLinesAndFollowsTheSetting) {
    setSetting("WaveformProbeTraceTicks", true);
    auto probe = makeEnabledProbe();
    // Tracing writes a line even for a tick with nothing to report: neither late nor slow, and
    // merely opening the second.
    probe->noteFrame(0, 0, 0, 0, 7.0, false);
    at(kStart + s);
    // Late, slow, and closing the second.
    probe->noteFrame(5'000'000, 40'000'000, 100'000, 16'666'667, 7.25, true);
    // The change reaches the running probe at once, while trace lines already waiting are kept.
    // The tick at 1.1 s is on time, takes no work and closes nothing, so without tracing it leaves
    // no line.
    setSetting("WaveformProbeTraceTicks", false);
    at(kStart + 1'100'000'000);
    probe->noteFrame(0, 16'000'000, 0, 16'666'667, 7.5, false);

    EXPECT_EQ(
        flushedLines(*probe),
        (QStringList{
            QStringLiteral("    0.000  tick 0.00 +0.00 0 0.00 0.00 0 0 0 7.000 -"),
            QStringLiteral("    1.000  tick 40.00 +0.00 1 5.00 0.10 0 0 0 7.250 -"),
            QStringLiteral("    1.000  late_tick coalesced=0 interval_ms=40.00 refresh_ms=16.67 "
                           "vsync_delta_ms=0.10 work_ms=5.00 tiles=0...0 events=- "
                           "asset_time=7.250"),
            QStringLiteral("    1.000  slow_work total_ms=5.00 geometry_ms=0.00 "
                           "ensure_tiles_ms=0.00 keys_ms=0.00 prune_ms=0.00 install_ms=0.00 "
                           "position_ms=0.00 commit_ms=0.00 installs=0 removes=0 tiles=0...0 "
                           "events=- coalesced=0 asset_time=7.250"),
            QStringLiteral("    1.000  second ticks=2 expected=60 late_updates=1 vsync_gaps=0 "
                           "main_refreshes=1 max_tick_interval_ms=40.00 max_vsync_delta_ms=0.10 "
                           "max_frame_work_ms=5.00 max_main_work_ms=0.00 installs=0 removes=0 "
                           "tiles=0...0 asset_time=7.250"),
        }));
}

TEST_F(WaveformStutterProbeTest, ASessionStartsANewOriginAndAFreshSecond) {
    auto probe = makeEnabledProbe();
    probe->noteFrame(0, 0, 0, 0, 1.0, false);
    at(kStart + 200'000'000);
    // Belongs to the second that the session drops. Its slow_work line survives, but the later
    // summary shows main_refreshes=0 and max_main_work_ms=0.00.
    probe->noteConfigure(6'000'000, WorkTiming{}, 1.2);
    at(kStart + 600'000'000);
    probe->noteSession(QStringLiteral("waveform band width=1200 zoom=4 — mono"));
    // Would close the second that the session dropped.
    at(kStart + 1'200'000'000);
    probe->noteFrame(0, 0, 0, 0, 2.0, false);
    // Only 0.4 s after the tick before, but exactly one second after the session at 0.6 s. A
    // session starts the fresh second itself and does not wait for a tick, so this one closes it
    // with ticks=2.
    at(kStart + 1'600'000'000);
    probe->noteFrame(0, 0, 0, 0, 2.5, false);
    // Moves the origin to 1.7 s while all records still wait. The three lines made earlier would
    // have negative times from there and are held at 0.000.
    at(kStart + 1'700'000'000);
    probe->noteSession(QString());

    // One batch is timed from the origin current when it is written: lines made before it
    // read 0.
    EXPECT_EQ(flushedLines(*probe),
              (QStringList{
                  QStringLiteral("    0.000  slow_work total_ms=6.00 geometry_ms=0.00 "
                                 "ensure_tiles_ms=0.00 keys_ms=0.00 prune_ms=0.00 "
                                 "install_ms=0.00 position_ms=0.00 commit_ms=0.00 installs=0 "
                                 "removes=0 tiles=0...0 events=configure coalesced=0 "
                                 "asset_time=1.200"),
                  QStringLiteral("    0.000  session waveform band width=1200 zoom=4 — mono"),
                  QStringLiteral("    0.000  second ticks=2 expected=0 late_updates=0 "
                                 "vsync_gaps=0 main_refreshes=0 max_tick_interval_ms=0.00 "
                                 "max_vsync_delta_ms=0.00 max_frame_work_ms=0.00 "
                                 "max_main_work_ms=0.00 installs=0 removes=0 tiles=0...0 "
                                 "asset_time=2.500"),
                  QStringLiteral("    0.000  session "),
              }));

    // Later batches are timed from the last session.
    at(kStart + 2'200'000'000);
    // Opens no record of its own, so the flush that follows has nothing to write and must leave
    // the running second alone.
    probe->noteFrame(0, 0, 0, 0, 3.0, false);
    probe->flush();
    // 3.2 s minus the last session's 1.7 s gives the 1.500 of the expected line.
    at(kStart + 3'200'000'000);
    probe->noteFrame(0, 0, 0, 0, 4.0, false);
    EXPECT_EQ(flushedLines(*probe).last(),
              QStringLiteral("    1.500  second ticks=2 expected=0 late_updates=0 vsync_gaps=0 "
                             "main_refreshes=0 max_tick_interval_ms=0.00 "
                             "max_vsync_delta_ms=0.00 max_frame_work_ms=0.00 "
                             "max_main_work_ms=0.00 installs=0 removes=0 tiles=0...0 "
                             "asset_time=4.000"));
}

TEST_F(WaveformStutterProbeTest, TheSettingStartsAndStopsMeasuringWithoutLosingWaitingRecords) {
    auto probe = makeProbe();
    // The probe was made five seconds earlier, but the origin is the moment of enabling: the slow
    // tick half a second later reads 0.500 and not 5.500.
    at(kStart + 5 * s);
    setSetting("DebugLoggingEnabled", true);
    at(kStart + 5'500'000'000);
    probe->noteFrame(4'000'000, 0, 0, 0, 1.0, false);
    // Another key changes nothing measured: the second goes on.
    ASSERT_TRUE(m_defaults.set(QStringLiteral("WaveformZoom"), UserDefaults::Value(2.0)));
    // Stops new measuring only. The record of 4 ms still waits and is written by the flush below,
    // while the 9 ms tick reported after this leaves nothing.
    setSetting("DebugLoggingEnabled", false);
    EXPECT_FALSE(probe->isEnabled());
    probe->noteFrame(9'000'000, 0, 0, 0, 2.0, false);

    EXPECT_EQ(flushedLines(*probe),
              QStringList{QStringLiteral(
                  "    0.500  slow_work total_ms=4.00 geometry_ms=0.00 ensure_tiles_ms=0.00 "
                  "keys_ms=0.00 prune_ms=0.00 install_ms=0.00 position_ms=0.00 commit_ms=0.00 "
                  "installs=0 removes=0 tiles=0...0 events=- coalesced=0 asset_time=1.000")});

    // Enabled again: a new origin and a fresh second, so this tick only starts one.
    at(kStart + 20 * s);
    setSetting("DebugLoggingEnabled", true);
    at(kStart + 20'100'000'000);
    // Had the second opened at 5.5 s survived the pause, this tick would close it at once, 14.6 s
    // after its start.
    probe->noteFrame(0, 0, 0, 0, 3.0, false);
    at(kStart + 21'100'000'000);
    probe->noteFrame(0, 0, 0, 0, 4.0, false);
    // The file still holds the slow_work line of the first flush, so two lines mean that exactly
    // one was added since.
    const QStringList lines = flushedLines(*probe);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("    1.100  second ticks=2 ")))
        << lines.last().toStdString();
}

TEST_F(WaveformStutterProbeTest, TheTwoHundredFiftySixthWaitingRecordIsWrittenAtOnce) {
    auto probe = makeEnabledProbe();
    // 5 ms deliveries make one slow_work line each and never open a second, so the number of calls
    // equals the number of waiting records.
    for (int i = 0; i < 255; ++i) {
        probe->noteTileDelivery(5'000'000, WorkTiming{}, 0.0);
    }
    // Without this wait the missing file would prove nothing, since a write might be on its way.
    // The timer of one hour cannot cause one either.
    probe->waitForWriter();
    EXPECT_FALSE(QFile::exists(logPath()));

    // Fills the batch and starts the write without a flush; the writer still has to be awaited
    // before the file is read.
    probe->noteTileDelivery(5'000'000, WorkTiming{}, 0.0);
    probe->waitForWriter();
    EXPECT_EQ(fileLines().size(), 256);
    EXPECT_EQ(countContaining(fileLines(), "events=delivery"), 256);
}

TEST_F(WaveformStutterProbeTest, WaitingRecordsAreWrittenByTheFlushTimerAndAtTheEnd) {
    setSetting("DebugLoggingEnabled", true);
    {
        auto probe = makeProbe(std::chrono::milliseconds(20));
        probe->noteTileDelivery(5'000'000, WorkTiming{}, 0.0);
        // Nothing else can write here: there is one record and no flush, so the line can only come
        // from the timer.
        EXPECT_TRUE(waitUntil([&] { return fileLines().size() == 1; }, 60'000));
        // This record may be written by a timer tick or when the probe ends; either way it must
        // appear exactly once.
        probe->noteTileDelivery(6'000'000, WorkTiming{}, 0.0);
        // Without a timer tick: the probe writes what waits when it goes away.
        auto lastingProbe = makeProbe();
        lastingProbe->noteTileDelivery(7'000'000, WorkTiming{}, 0.0);
    }
    // Both probes have ended and written to the same file. The order of the last two lines is left
    // open, so lines are counted by their total instead of checked by position.
    const QStringList lines = fileLines();
    EXPECT_EQ(countContaining(lines, "total_ms=5.00"), 1);
    EXPECT_EQ(countContaining(lines, "total_ms=6.00"), 1);
    EXPECT_EQ(countContaining(lines, "total_ms=7.00"), 1);
}

TEST_F(WaveformStutterProbeTest, AFailedWriteLosesItsBatchAndTheNextBatchTriesAgain) {
    // A file where the folder must go.
    QFile blocker(m_dir.filePath(QStringLiteral("state")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    auto probe = makeEnabledProbe();
    probe->noteTileDelivery(5'000'000, WorkTiming{}, 0.0);
    probe->flush();
    EXPECT_FALSE(QFile::exists(logPath()));

    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    // The flush writes this record alone. The 5 ms one was given up with the failed write and is
    // not kept for a second attempt.
    probe->noteTileDelivery(6'000'000, WorkTiming{}, 0.0);
    const QStringList lines = flushedLines(*probe);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(fieldValue(lines.first(), QStringLiteral("total_ms")), QStringLiteral("6.00"));
}

TEST_F(WaveformStutterProbeTest, TheFileIsAppendedToAcrossProbes) {
    setSetting("DebugLoggingEnabled", true);
    // Each probe ends with its loop pass and writes its record then, so the second finds a file
    // that already has a line and must add to it.
    for (uint64_t work : {5'000'000, 6'000'000}) {
        auto probe = makeProbe();
        probe->noteTileDelivery(work, WorkTiming{}, 0.0);
    }
    const QStringList lines = fileLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(fieldValue(lines.last(), QStringLiteral("total_ms")), QStringLiteral("6.00"));
}

TEST(WaveformStutterProbePathTest, TheLogLivesBesideTheOtherDiagnosticsLogs) {
    // The variable has to be set before the call, which builds the path from it. The tail is the
    // same Orsan/waveform-stutter.log that the fixture uses below its own state folder.
    ScopedEnvironmentVariable state("XDG_STATE_HOME", QByteArray("/var/tmp/orsan-state"));
    EXPECT_EQ(WaveformStutterProbe::defaultLogFilePath(),
              QStringLiteral("/var/tmp/orsan-state/Orsan/waveform-stutter.log"));
}

} // namespace
