// What playing costs the machine, through the whole program: the built program with a 1080p25
// movie imported by the debug command, and this benchmark as the DAW over JACK, rolling 60 s of
// time displays at 25 fps while the program follows. Measured from /proc while it rolls: the
// CPU-seconds the program spends per second of the roll, its peak resident memory (VmHWM), its
// threads, and how often its threads went to sleep of their own accord (voluntary context
// switches, mostly waits on a futex: the cost of handing work between threads). From its log,
// the playback summary that ends the roll: drift p95 and hard resyncs.
//
// For the same file, mpv plays the same 60 s (no audio) into a window of the picture's size on
// a private X server (--vo=x11, on an Xvfb of its own), or with no video output when there is
// no Xvfb, and the ratio of the two CPU figures is printed. mpv is only the yardstick: without
// it the comparison is left out (ORSAN_BENCH_MPV names the mpv to run; empty, none). Goals: at
// most 1.5 times mpv's CPU, at most 300 MB resident.
//
// Peak resident memory counts what the program maps of the JACK server's shared memory too (the
// server's buffers, some 100 MB with its default settings); peak_rss_less_shared_mb leaves it out.
//
// Windows of 1100 × 700 (the program's default) and with a 1920 × 1080 picture area, on the
// offscreen platform; H.264 (GOP 50) and ProRes 422 HQ. Needs jackd (Debian package "jackd2");
// without it the benchmark is skipped. ORSAN_BENCH_PROGRAM names another build of the program
// to measure instead (an earlier one, for comparison).

#include "BenchFixtures.h"
#include "ProgramOverJack.h"
#include "support/JackServerGuard.h"
#include "support/XvfbServerGuard.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace ProgramOverJack;

constexpr int kRollSeconds = 60;
constexpr int kRollFrames = kRollSeconds * kTimelineRate;

enum class Codec { h264, proResHQ };

struct WindowSize {
    int width = 0;
    int height = 0;
    // Where the content size is set rather than left at the program's default window.
    bool isContentSize = false;
};

QString movie(Codec codec) {
    return requiredBenchMovie(codec == Codec::h264 ? BenchMovie::h264Gop50
                                                   : BenchMovie::proRes422HQ);
}

double clockTicksPerSecond() {
    static const double ticks = [] {
        const long perSecond = sysconf(_SC_CLK_TCK);
        return perSecond > 0 ? static_cast<double>(perSecond) : 100.0;
    }();
    return ticks;
}

// User and system CPU time of the whole process so far, in seconds.
double cpuSeconds(qint64 pid) {
    const QList<QByteArray> fields = statFields(QStringLiteral("/proc/%1/stat").arg(pid));
    if (fields.size() <= 12) {
        return 0.0;
    }
    return static_cast<double>(fields[11].toLongLong() + fields[12].toLongLong()) /
           clockTicksPerSecond();
}

// A "Name:  value kB" line of /proc/PID/status (or of one task's status), as a number.
int64_t statusValue(const QString& statusPath, const QByteArray& name) {
    QFile file(statusPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(name + ':')) {
            return line.mid(name.size() + 1).trimmed().split(' ').front().toLongLong();
        }
    }
    return -1;
}

struct Switches {
    int64_t voluntary = 0;
    int64_t involuntary = 0;
};

// Context switches of every thread alive now (those of threads that ended are not counted).
Switches contextSwitches(qint64 pid) {
    Switches total;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString status = tasks + u'/' + task + QStringLiteral("/status");
        total.voluntary += std::max<int64_t>(0, statusValue(status, "voluntary_ctxt_switches"));
        total.involuntary +=
            std::max<int64_t>(0, statusValue(status, "nonvoluntary_ctxt_switches"));
    }
    return total;
}

// A "name=1.234fr" or "name=5" field of a log line.
std::optional<double> numberField(const QString& message, const QString& name) {
    const QRegularExpression field(QStringLiteral("\\b") + name +
                                   QStringLiteral("=(-?[0-9.]+)(fr)?\\b"));
    const QRegularExpressionMatch match = field.match(message);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1).toDouble();
}

struct MpvRun {
    bool ran = false;
    double cpuPerSecond = 0.0;
    double peakResidentMB = 0.0;
    QString output;
};

// mpv playing the first kRollSeconds of the file into a window of `size`, without audio.
MpvRun runMpv(const QString& path, const WindowSize& size) {
    MpvRun run;
    const QString mpv = qEnvironmentVariableIsSet("ORSAN_BENCH_MPV")
                            ? qEnvironmentVariable("ORSAN_BENCH_MPV")
                            : QStandardPaths::findExecutable(QStringLiteral("mpv"));
    if (mpv.isEmpty()) {
        return run;
    }
    std::optional<XvfbServerGuard> x;
    if (!QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        x.emplace(QStringLiteral("2560x1600x24"));
        if (!x->isRunning()) {
            x.reset();
        }
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (x) {
        process.setProcessEnvironment(x->environment());
    }
    // The picture area of the program's window is its width at the picture's aspect.
    const int pictureHeight = size.isContentSize ? size.height : size.width * 9 / 16;
    QStringList arguments{QStringLiteral("--no-config"),
                          QStringLiteral("--really-quiet"),
                          QStringLiteral("--no-audio"),
                          QStringLiteral("--end=%1").arg(kRollSeconds),
                          QStringLiteral("--geometry=%1x%2").arg(size.width).arg(pictureHeight),
                          QStringLiteral("--no-keepaspect-window"),
                          x ? QStringLiteral("--vo=x11") : QStringLiteral("--vo=null"),
                          path};
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    QElapsedTimer wall;
    wall.start();
    process.start(mpv, arguments);
    if (!process.waitForStarted(10000)) {
        return run;
    }
    int64_t peakKB = 0;
    while (!process.waitForFinished(200)) {
        peakKB =
            std::max(peakKB, statusValue(QStringLiteral("/proc/%1/status").arg(process.processId()),
                                         "VmHWM"));
        if (wall.elapsed() > (kRollSeconds + 30) * 1000) {
            process.kill();
            process.waitForFinished();
            return run;
        }
    }
    const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    const auto toSeconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    const double cpu = toSeconds(after.ru_utime) - toSeconds(before.ru_utime) +
                       toSeconds(after.ru_stime) - toSeconds(before.ru_stime);
    run.output = QString::fromLocal8Bit(process.readAll()).right(2000);
    run.ran = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    run.cpuPerSecond = seconds > 0.0 ? cpu / seconds : 0.0;
    run.peakResidentMB = static_cast<double>(peakKB) / 1024.0;
    return run;
}

void BM_PlaybackCost(benchmark::State& state, const char* name, Codec codec, WindowSize size) {
    const QString path = movie(codec);
    QTemporaryDir listFolder;
    const QString importList = importListOf(listFolder, path);
    std::map<QString, UserDefaults::Value> settings;
    std::map<QString, QString> environment;
    if (size.isContentSize) {
        // The offscreen platform's screen is 800 × 600 unless told otherwise, and the program
        // keeps its window on the screen.
        const QString screens = listFolder.filePath(QStringLiteral("screens.json"));
        QFile file(screens);
        file.open(QIODevice::WriteOnly);
        file.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 2560, )"
                   R"("height": 1600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        file.close();
        environment[QStringLiteral("QT_QPA_PLATFORM")] =
            QStringLiteral("offscreen:configfile=") + screens;
        settings[QStringLiteral("DefaultWindowSize")] = QStringLiteral("rememberLast");
        settings[QStringLiteral("LastWindowContentWidth")] = static_cast<double>(size.width);
        settings[QStringLiteral("LastWindowContentHeight")] = static_cast<double>(size.height);
    }

    double cpuPerSecond = 0.0;
    double peakResidentMB = 0.0;
    double residentWithoutMovieMB = 0.0;
    double sharedResidentMB = 0.0;
    int64_t mostThreads = 0;
    double voluntaryPerSecond = 0.0;
    double involuntaryPerSecond = 0.0;
    double driftP95 = -1.0;
    double hardResyncs = -1.0;
    for (auto _ : state) {
        JackServerGuard jack;
        if (!jack.isRunning()) {
            state.SkipWithError(("no JACK server: " + jack.errorText()).toStdString().c_str());
            return;
        }
        Program program(importList, settings, environment);
        Run run(jack, program);
        std::optional<Daw>& daw = run.daw;
        const auto finish = [&] { run.finish(); };
        const auto fail = [&](const char* what) { run.fail(state, what); };
        if (!run.programReady(state)) {
            return;
        }
        // What the program holds before it has a movie: the part of its memory that playing
        // does not add.
        residentWithoutMovieMB =
            static_cast<double>(
                statusValue(QStringLiteral("/proc/%1/status").arg(program.pid()), "VmRSS")) /
            1024.0;
        if (!run.connectDaw(state, "orsan-playback-cost-bench")) {
            return;
        }
        const auto sendUntilSeen = [&](const std::vector<unsigned char>& bytes,
                                       const QString& prefix, int patienceMs) {
            for (int attempt = 0; attempt < 5; ++attempt) {
                daw->send(bytes);
                if (auto seen = program.waitForPrefix(prefix, patienceMs)) {
                    return seen;
                }
            }
            return std::optional<LogEntry>();
        };
        if (!sendUntilSeen({0xF0, 0x7D, 0x4F, 0x44, 0x03, 0xF7},
                           QStringLiteral("sync configured fps=25 items=1"), 15000)) {
            return fail("the movie was not imported");
        }
        if (!sendUntilSeen(timeDisplay(0), QStringLiteral("HUI TC=01:00:00:00 "), 3000) ||
            !program.waitForPrefix("seek completion frame=0 finished=true")) {
            return fail("the first display was not shown");
        }
        // The program settles (its memory written in, the first frames prepared) as it would
        // between the user's opening the project and pressing play.
        QThread::msleep(2000);

        const qint64 pid = program.pid();
        const double cpuBefore = cpuSeconds(pid);
        const Switches switchesBefore = contextSwitches(pid);
        const QString status = QStringLiteral("/proc/%1/status").arg(pid);
        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        Clock::time_point nextSample = start;
        mostThreads = 0;
        for (int k = 0; k < kRollFrames; ++k) {
            std::this_thread::sleep_until(
                start + std::chrono::nanoseconds(1'000'000'000LL * k / kTimelineRate));
            daw->send(timeDisplay(k));
            if (Clock::now() >= nextSample) {
                mostThreads = std::max(mostThreads, statusValue(status, "Threads"));
                nextSample += std::chrono::seconds(1);
            }
        }
        const double rollSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpuAfter = cpuSeconds(pid);
        const Switches switchesAfter = contextSwitches(pid);
        peakResidentMB = static_cast<double>(statusValue(status, "VmHWM")) / 1024.0;
        // Shared memory the program maps but does not make: the JACK server's buffers, the same
        // pages in the server and in each of its clients.
        sharedResidentMB = static_cast<double>(statusValue(status, "RssShmem")) / 1024.0;
        cpuPerSecond = (cpuAfter - cpuBefore) / rollSeconds;
        voluntaryPerSecond =
            static_cast<double>(switchesAfter.voluntary - switchesBefore.voluntary) / rollSeconds;
        involuntaryPerSecond =
            static_cast<double>(switchesAfter.involuntary - switchesBefore.involuntary) /
            rollSeconds;
        // The DAW stopped: the program notices and sums up the playback.
        const auto summary = program.waitForPrefix(QStringLiteral("playback summary"), 10000);
        if (summary) {
            driftP95 = numberField(summary->message, QStringLiteral("p95_abs")).value_or(-1.0);
            hardResyncs =
                numberField(summary->message, QStringLiteral("hard_resyncs")).value_or(-1.0);
        }
        finish();
    }

    state.counters["cpu_per_s"] = cpuPerSecond;
    state.counters["peak_rss_mb"] = peakResidentMB;
    state.counters["rss_without_movie_mb"] = residentWithoutMovieMB;
    state.counters["peak_rss_less_shared_mb"] = peakResidentMB - sharedResidentMB;
    state.counters["threads"] = static_cast<double>(mostThreads);
    state.counters["voluntary_switches_per_s"] = voluntaryPerSecond;
    state.counters["involuntary_switches_per_s"] = involuntaryPerSecond;
    state.counters["drift_p95_frames"] = driftP95;
    state.counters["hard_resyncs"] = hardResyncs;

    const MpvRun mpv = runMpv(path, size);
    if (mpv.ran && mpv.cpuPerSecond > 0.0) {
        state.counters["mpv_cpu_per_s"] = mpv.cpuPerSecond;
        state.counters["mpv_peak_rss_mb"] = mpv.peakResidentMB;
        state.counters["ratio_to_mpv"] = cpuPerSecond / mpv.cpuPerSecond;
        std::fprintf(stderr,
                     "%s: %.3f CPU-s/s, mpv %.3f CPU-s/s: %.2f times mpv (goal 1.5); peak RSS "
                     "%.0f MB (goal 300), mpv %.0f MB\n",
                     name, cpuPerSecond, mpv.cpuPerSecond, cpuPerSecond / mpv.cpuPerSecond,
                     peakResidentMB, mpv.peakResidentMB);
    } else {
        std::fprintf(stderr, "%s: %.3f CPU-s/s; peak RSS %.0f MB (goal 300); mpv %s\n", name,
                     cpuPerSecond, peakResidentMB,
                     mpv.output.isEmpty() ? "not measured" : qPrintable(mpv.output));
    }
}

constexpr WindowSize kDefaultWindow{1100, 700, false};
constexpr WindowSize kFullHdPicture{1920, 1080, true};

} // namespace

BENCHMARK_CAPTURE(BM_PlaybackCost, h264_window1100x700, "h264_window1100x700", Codec::h264,
                  kDefaultWindow)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_PlaybackCost, proResHQ_window1100x700, "proResHQ_window1100x700",
                  Codec::proResHQ, kDefaultWindow)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_PlaybackCost, h264_picture1920x1080, "h264_picture1920x1080", Codec::h264,
                  kFullHdPicture)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_PlaybackCost, proResHQ_picture1920x1080, "proResHQ_picture1920x1080",
                  Codec::proResHQ, kFullHdPicture)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
