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
#include "ProgramOverJack.h"
#include "support/BusyProcesses.h"
#include "support/JackServerGuard.h"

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

using namespace ProgramOverJack;

constexpr int kRate = kBenchMovieRate;
constexpr int kFrames = kBenchMovieFrames;
constexpr int kLocates = 30;
constexpr double kFramePeriodMs = 1000.0 / kRate;

enum class Codec { h264, proResHQ };
enum class Load { idle, busyPerCore };

QString movie(Codec codec) {
    return requiredBenchMovie(codec == Codec::h264 ? BenchMovie::h264Gop50
                                                   : BenchMovie::proRes422HQ);
}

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

void BM_LocateOverJack(benchmark::State& state, Codec codec, Load load) {
    const QString path = movie(codec);
    QTemporaryDir listFolder;
    const QString importList = importListOf(listFolder, path);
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
        Run run(jack, program);
        std::optional<Daw>& daw = run.daw;
        const auto finish = [&] { run.finish(); };
        const auto fail = [&](const char* what) { run.fail(state, what); };
        if (!run.programReady(state)) {
            return;
        }
        if (!run.connectDaw(state, "orsan-locate-bench")) {
            return;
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
