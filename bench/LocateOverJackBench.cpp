// Locates through the whole program over JACK: the built program with a 1080p25 movie imported
// by the debug command, and this benchmark as the DAW, a JACK MIDI client of its own that sends
// the time display of 30 random frames one at a time, as a DAW does when the user clicks in its
// timeline. A locate's latency runs from the host time of the MIDI packet that carried the
// display (the program's "HUI TC=… host_ns=" line) to the seek completion that the program
// logs for that frame ("seek completion frame=N finished=true", time-stamped to the
// millisecond on the wall clock, which the benchmark maps onto the host clock). Measured idle
// and with one busy process per core, for H.264 (GOP 50, 2 B-frames) and ProRes 422 HQ; the
// goals are frame periods at p95.
//
// Also counted, from /proc/PID/stat: the program's minor page faults per locate, from the
// display's send to the completion and over the whole pause until the next locate (the
// frames prepared after a landing, the painting), and the first locate after the movie opened
// on its own: that walk through a group of pictures finds no decoded frame to reuse yet.
//
// Needs jackd (Debian package "jackd2"); without it the benchmark is skipped. ORSAN_BENCH_PROGRAM
// names another build of the program to measure instead (an earlier one, for comparison).

#include "BenchFixtures.h"
#include "Platform/UserDefaults.h"
#include "support/BusyProcesses.h"
#include "support/JackServerGuard.h"
#include "support/PrivateHome.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <optional>
#include <random>
#include <rtmidi/RtMidi.h>

namespace {

constexpr int kRate = 25;
constexpr int kSeconds = 64;
constexpr int kFrames = kRate * kSeconds;
constexpr int kLocates = 30;
constexpr double kFramePeriodMs = 1000.0 / kRate;
// Start-up, import and every wait end a run that hangs, never one that is slow.
constexpr int kDeadlineMs = 60000;

enum class Codec { h264, proResHQ };
enum class Load { idle, busyPerCore };

QString movie(Codec codec) {
    QStringList arguments{
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("testsrc2=size=1920x1080:rate=%1:duration=%2").arg(kRate).arg(kSeconds)};
    if (codec == Codec::h264) {
        arguments << QStringList{QStringLiteral("-c:v"),     QStringLiteral("libx264"),
                                 QStringLiteral("-preset"),  QStringLiteral("veryfast"),
                                 QStringLiteral("-g"),       QStringLiteral("50"),
                                 QStringLiteral("-bf"),      QStringLiteral("2"),
                                 QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
        return requiredBenchMovie(QStringLiteral("locate-h264-1080p25-gop50.mov"), arguments);
    }
    arguments << QStringList{QStringLiteral("-c:v"),       QStringLiteral("prores_ks"),
                             QStringLiteral("-profile:v"), QStringLiteral("3"),
                             QStringLiteral("-pix_fmt"),   QStringLiteral("yuv422p10le")};
    return requiredBenchMovie(QStringLiteral("locate-prores422hq-1080p25.mov"), arguments);
}

int64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The wall clock minus the host clock, in nanoseconds: maps the log's time stamps onto the
// host clock of the packets.
int64_t wallMinusHostNanoseconds() {
    timespec wall{};
    const int64_t before = monotonicNanoseconds();
    clock_gettime(CLOCK_REALTIME, &wall);
    const int64_t after = monotonicNanoseconds();
    return static_cast<int64_t>(wall.tv_sec) * 1'000'000'000 + wall.tv_nsec - (before + after) / 2;
}

// The program's minor page faults so far (field 10 of /proc/PID/stat).
int64_t minorFaults(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray stat = file.readAll();
    // The command name in parentheses may hold blanks; the fields after it do not.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 7 ? fields[7].toLongLong() : -1;
}

// "HH:MM:SS:FF" of timeline frame `frame` from 01:00:00:00 at 25 fps, as the HUI time display
// of all eight digits (rightmost digit first).
std::vector<unsigned char> timeDisplay(int64_t frame) {
    const int64_t total = 3600LL * kRate + frame;
    const int64_t seconds = total / kRate;
    const int64_t values[4] = {seconds / 3600 % 100, seconds / 60 % 60, seconds % 60,
                               total % kRate};
    std::vector<unsigned char> bytes{0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x11};
    for (int field = 3; field >= 0; --field) {
        bytes.push_back(static_cast<unsigned char>(values[field] % 10));
        bytes.push_back(static_cast<unsigned char>(values[field] / 10));
    }
    bytes.push_back(0xF7);
    return bytes;
}

QString timecodeText(int64_t frame) {
    const int64_t total = 3600LL * kRate + frame;
    const int64_t seconds = total / kRate;
    const auto two = [](int64_t value) {
        return QStringLiteral("%1").arg(static_cast<qlonglong>(value), 2, 10, QLatin1Char('0'));
    };
    return two(seconds / 3600) + u':' + two(seconds / 60 % 60) + u':' + two(seconds % 60) + u':' +
           two(total % kRate);
}

// One line of the diagnostics log: its wall-clock time and its message.
struct LogEntry {
    int64_t wallMilliseconds = 0;
    QString message;
};

// The built program as a user starts it, with its own home, the debug log on, the debug
// channel open and the MIDI ports on the benchmark's JACK server; its log read as it grows.
class Program {
public:
    explicit Program(const QString& importList) {
        const QString root = m_home.path();
        {
            UserDefaults settings(root + QStringLiteral("/config/Orsan/com.tesvar.orsan.plist"));
            settings.set(QStringLiteral("DebugLoggingEnabled"), true);
            settings.set(QStringLiteral("AppLanguage"), "en");
        }
        m_log.setFileName(root + QStringLiteral("/state/Orsan/frame-sync.log"));
        QProcessEnvironment environment =
            m_home.environment(QProcessEnvironment::systemEnvironment());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("ORSAN_DEBUG_COMMANDS"), QStringLiteral("1"));
        environment.insert(QStringLiteral("ORSAN_MIDI_BACKEND"), QStringLiteral("jack"));
        environment.insert(QStringLiteral("ORSAN_DEBUG_IMPORT_FILES"), importList);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(
            qEnvironmentVariable("ORSAN_BENCH_PROGRAM", QStringLiteral(ORSAN_APP_BINARY)), {});
    }
    ~Program() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }

    bool started() { return m_process.waitForStarted(10000); }
    qint64 pid() const { return m_process.processId(); }

    // The first entry from now on that the predicate accepts; none past the deadline or when
    // the program ended.
    template <typename Accepts>
    std::optional<LogEntry> waitFor(Accepts accepts, int deadlineMs = kDeadlineMs) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            while (!m_entries.empty()) {
                LogEntry entry = std::move(m_entries.front());
                m_entries.erase(m_entries.begin());
                if (accepts(entry.message)) {
                    return entry;
                }
            }
            if (timer.elapsed() > deadlineMs || m_process.state() == QProcess::NotRunning) {
                return std::nullopt;
            }
            QThread::msleep(2);
            readNewLines();
        }
    }
    std::optional<LogEntry> waitForPrefix(const QString& prefix, int deadlineMs = kDeadlineMs) {
        return waitFor([&](const QString& message) { return message.startsWith(prefix); },
                       deadlineMs);
    }

    // What went wrong: how the program ended, its output and its last log lines.
    QString report() {
        readNewLines();
        QString text =
            m_process.state() == QProcess::NotRunning
                ? QStringLiteral("the program ended, exit code %1\n").arg(m_process.exitCode())
                : QString();
        text += QString::fromLocal8Bit(m_process.readAll()).right(3000);
        for (const QString& line : m_seen.mid(std::max<qsizetype>(0, m_seen.size() - 20))) {
            text += u'\n' + line;
        }
        return text;
    }

private:
    void readNewLines() {
        if (!m_log.isOpen() && !m_log.open(QIODevice::ReadOnly)) {
            return;
        }
        m_pending += m_log.readAll();
        qsizetype end = 0;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 1);
            const qsizetype gap = line.indexOf("  ");
            if (gap <= 0) {
                continue;
            }
            const QDateTime stamp =
                QDateTime::fromString(QString::fromLatin1(line.left(gap)), Qt::ISODateWithMs);
            m_entries.push_back(
                LogEntry{stamp.toMSecsSinceEpoch(), QString::fromUtf8(line.mid(gap + 2))});
            m_seen << m_entries.back().message;
        }
    }

    PrivateHome m_home;
    QProcess m_process;
    QFile m_log;
    QByteArray m_pending;
    std::vector<LogEntry> m_entries;
    QStringList m_seen;
};

// The DAW: an output port of its own connected to the program's "Orsan" input.
class Daw {
public:
    Daw()
        : m_output(RtMidi::UNIX_JACK, "orsan-locate-bench") {}

    bool connect() {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kDeadlineMs) {
            const unsigned count = m_output.getPortCount();
            for (unsigned i = 0; i < count; ++i) {
                const std::string name = m_output.getPortName(i);
                if (name.size() > 6 && name.compare(name.size() - 6, 6, ":Orsan") == 0) {
                    m_output.openPort(i);
                    // A message sent before the server has made the connection is lost.
                    QThread::msleep(250);
                    return true;
                }
            }
            QThread::msleep(50);
        }
        return false;
    }

    void send(std::vector<unsigned char> bytes) { m_output.sendMessage(&bytes); }

private:
    RtMidiOut m_output;
};

struct Locate {
    int64_t frame = 0;
    double latencyMs = 0.0;
    int64_t faultsToCompletion = 0;
    int64_t faultsWholeLocate = 0;
};

double percentile(std::vector<double> values, int percent) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           (values.size() * static_cast<size_t>(percent)) / 100)];
}

std::optional<int64_t> hostNanosecondsOf(const QString& message) {
    static const QRegularExpression field(QStringLiteral("\\bhost_ns=(\\d+)\\b"));
    const QRegularExpressionMatch match = field.match(message);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1).toLongLong();
}

void BM_LocateOverJack(benchmark::State& state, Codec codec, Load load) {
    const QString path = movie(codec);
    QTemporaryDir listFolder;
    const QString importList = listFolder.filePath(QStringLiteral("import.txt"));
    {
        QFile list(importList);
        list.open(QIODevice::WriteOnly);
        list.write(path.toUtf8() + '\n');
    }
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int64_t> anyFrame(1, kFrames - 1);
    std::uniform_int_distribution<int> pauseMs(400, 800);

    std::vector<Locate> locates;
    double openMs = 0.0;
    int lostMessages = 0;
    for (auto _ : state) {
        JackServerGuard jack;
        if (!jack.isRunning()) {
            state.SkipWithError(("no JACK server: " + jack.errorText()).toStdString().c_str());
            return;
        }
        Program program(importList);
        // The DAW's client closes and the server stops before the program does: a server that
        // outlives a client killed without closing dies of the broken pipe when it stops,
        // before it leaves JACK's registry of servers on the machine.
        std::optional<Daw> daw;
        const auto finish = [&] {
            daw.reset();
            jack.stop();
        };
        const auto fail = [&](const char* what) {
            finish();
            state.SkipWithError((QString::fromUtf8(what) + QStringLiteral("\n") + program.report())
                                    .toStdString()
                                    .c_str());
        };
        if (!program.started() || !program.waitForPrefix("virtual MIDI device created")) {
            return fail("the program did not start");
        }
        daw.emplace();
        if (!daw->connect()) {
            return fail("the program's MIDI input was not found");
        }
        // A busy machine may lose a message on its way (a JACK cycle that the program's
        // client misses); the DAW then sends it again, and the times count from the one that
        // arrived.
        int lost = 0;
        const auto sendUntilSeen = [&](const std::vector<unsigned char>& bytes,
                                       const QString& prefix, int patienceMs) {
            for (int attempt = 0; attempt < 5; ++attempt) {
                daw->send(bytes);
                if (auto seen = program.waitForPrefix(prefix, patienceMs)) {
                    return seen;
                }
                ++lost;
            }
            return std::optional<LogEntry>();
        };
        if (!sendUntilSeen({0xF0, 0x7D, 0x4F, 0x44, 0x03, 0xF7},
                           QStringLiteral("sync configured fps=25 items=1"), 15000)) {
            return fail("the movie was not imported");
        }

        // The first display opens the movie and shows its first frame.
        const auto opened =
            sendUntilSeen(timeDisplay(0), QStringLiteral("HUI TC=01:00:00:00 "), 3000);
        const auto first = program.waitForPrefix("seek completion frame=0 finished=true");
        if (!opened || !first || !hostNanosecondsOf(opened->message)) {
            return fail("the first display was not shown");
        }
        openMs =
            static_cast<double>(first->wallMilliseconds * 1'000'000 - wallMinusHostNanoseconds() -
                                *hostNanosecondsOf(opened->message)) /
            1e6;
        QThread::msleep(1000);

        std::optional<BusyProcesses> busy;
        if (load == Load::busyPerCore) {
            busy.emplace();
            QThread::msleep(500);
        }
        locates.clear();
        int64_t faultsBefore = minorFaults(program.pid());
        for (int i = 0; i < kLocates; ++i) {
            Locate locate;
            locate.frame = anyFrame(random);
            const auto position =
                sendUntilSeen(timeDisplay(locate.frame),
                              QStringLiteral("HUI TC=") + timecodeText(locate.frame) + u' ', 3000);
            const auto completion = program.waitForPrefix(
                QStringLiteral("seek completion frame=%1 finished=true").arg(locate.frame));
            const int64_t faultsAtCompletion = minorFaults(program.pid());
            if (!position || !completion || !hostNanosecondsOf(position->message)) {
                return fail("a locate did not complete");
            }
            locate.latencyMs = static_cast<double>(completion->wallMilliseconds * 1'000'000 -
                                                   wallMinusHostNanoseconds() -
                                                   *hostNanosecondsOf(position->message)) /
                               1e6;
            locate.faultsToCompletion = faultsAtCompletion - faultsBefore;
            // The DAW rests between locates; the program prepares frames after the landing
            // meanwhile.
            QThread::msleep(static_cast<unsigned long>(pauseMs(random)));
            const int64_t faultsAfter = minorFaults(program.pid());
            locate.faultsWholeLocate = faultsAfter - faultsBefore;
            faultsBefore = faultsAfter;
            locates.push_back(locate);
            // Of the latency: how long the main thread took to handle the display, and how long
            // the seek took from its start (the completion's own latency_ms).
            static const QRegularExpression seekField(QStringLiteral("\\blatency_ms=([0-9.]+)"));
            const double handledMs = static_cast<double>(position->wallMilliseconds * 1'000'000 -
                                                         wallMinusHostNanoseconds() -
                                                         *hostNanosecondsOf(position->message)) /
                                     1e6;
            std::fprintf(stderr,
                         "locate %2d frame=%4lld latency_ms=%6.1f (handled after %5.1f, seek "
                         "%6.1f) faults_to_done=%6lld faults=%6lld\n",
                         i + 1, static_cast<long long>(locate.frame), locate.latencyMs, handledMs,
                         seekField.match(completion->message).captured(1).toDouble(),
                         static_cast<long long>(locate.faultsToCompletion),
                         static_cast<long long>(locate.faultsWholeLocate));
        }
        busy.reset();
        finish();
        lostMessages = lost;
    }

    std::vector<double> latencies;
    std::vector<double> faultsToCompletion;
    std::vector<double> faultsWhole;
    for (const Locate& locate : locates) {
        latencies.push_back(locate.latencyMs);
        faultsToCompletion.push_back(static_cast<double>(locate.faultsToCompletion));
        faultsWhole.push_back(static_cast<double>(locate.faultsWholeLocate));
    }
    const auto mean = [](const std::vector<double>& values) {
        double sum = 0.0;
        for (double value : values) {
            sum += value;
        }
        return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
    };
    const double p95 = percentile(latencies, 95);
    state.counters["lost_messages"] = lostMessages;
    state.counters["open_ms"] = openMs;
    state.counters["first_ms"] = locates.empty() ? 0.0 : locates.front().latencyMs;
    state.counters["median_ms"] = percentile(latencies, 50);
    state.counters["p95_ms"] = p95;
    state.counters["max_ms"] = percentile(latencies, 100);
    state.counters["p95_periods"] = p95 / kFramePeriodMs;
    state.counters["first_faults"] =
        locates.empty() ? 0.0 : static_cast<double>(locates.front().faultsToCompletion);
    state.counters["faults_to_done"] = mean(faultsToCompletion);
    state.counters["faults_per_locate"] = mean(faultsWhole);
    state.counters["max_faults_per_locate"] = percentile(faultsWhole, 100);
}

} // namespace

// Goals at p95: H.264 within 2.5 frame periods idle and 4 loaded; ProRes 422 HQ within 2
// loaded.
BENCHMARK_CAPTURE(BM_LocateOverJack, h264_idle, Codec::h264, Load::idle)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_LocateOverJack, h264_busyPerCore, Codec::h264, Load::busyPerCore)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_LocateOverJack, proResHQ_idle, Codec::proResHQ, Load::idle)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_LocateOverJack, proResHQ_busyPerCore, Codec::proResHQ, Load::busyPerCore)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
