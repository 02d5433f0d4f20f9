// The movie's sound through a real sound server, with the whole program over JACK: the built
// program with a movie of noise imported (its picture half a second after its sound), its sound
// on, playing to a private PulseAudio server whose null sink is recorded, and this benchmark as
// the DAW. Two figures, with the sound's previews while positioning on and off, idle and with one
// busy process per core:
//
// - How late the program handles the DAW's positions during a 10 s scrub of 25 positions a second
//   (7 frames a step): from the host time of the MIDI packet to its "HUI TC=…" line, time-stamped
//   to the millisecond on the wall clock, which the benchmark maps onto the host clock; and how
//   much the program's memory grew over the scrub. Goal: p95 with previews on within a frame of
//   p95 with them off.
// - How far the sound heard lies from the DAW's clock during a 4 s roll from a second before the
//   slot (the sound before the picture, then the slot's): every 20 ms, the movie's sample heard
//   then, found in the recording by its noise, against the one the DAW's clock stood on. Goal:
//   within a frame.
//
// Needs jackd and pulseaudio; without them the benchmark is skipped. ORSAN_BENCH_PROGRAM names
// another build of the program to measure instead (an earlier one, for comparison).

#include "BenchFixtures.h"
#include "Platform/Movie/MovieAudioDecoder.h"
#include "ProgramOverJack.h"
#include "support/BusyProcesses.h"
#include "support/HeardSoundIndex.h"
#include "support/JackServerGuard.h"
#include "support/PulseMonitorRecorder.h"
#include "support/PulseServerGuard.h"
#include "support/ResidentMemory.h"

#include <QAudioFormat>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

using namespace ProgramOverJack;

constexpr int kRate = 48000;
constexpr int kSeconds = 8;
constexpr int kPictureDelayMilliseconds = 500;
constexpr int kScrubPositions = 250;
constexpr int kScrubIntervalMs = 40;
constexpr int kScrubStride = 7;
constexpr int kScrubSpan = 150;
constexpr double kFramePeriodMs = 40.0;

enum class Load { idle, busyPerCore };

QString noiseMovie() {
    const QString undelayed = requiredBenchMovie(
        QStringLiteral("noise.mov"),
        {QStringLiteral("-f"),
         QStringLiteral("lavfi"),
         QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=160x90:rate=25:duration=%1").arg(kSeconds),
         QStringLiteral("-f"),
         QStringLiteral("lavfi"),
         QStringLiteral("-i"),
         QStringLiteral("anoisesrc=color=white:amplitude=0.5:sample_rate=48000:seed=5:"
                        "duration=%1")
             .arg(kSeconds),
         QStringLiteral("-filter:a"),
         QStringLiteral("aformat=channel_layouts=stereo"),
         QStringLiteral("-c:v"),
         QStringLiteral("libx264"),
         QStringLiteral("-g"),
         QStringLiteral("25"),
         QStringLiteral("-pix_fmt"),
         QStringLiteral("yuv420p"),
         QStringLiteral("-c:a"),
         QStringLiteral("pcm_s16le"),
         QStringLiteral("-shortest"),
         QStringLiteral("-f"),
         QStringLiteral("mov")});
    // The picture moved half a second later, as a remux with -itsoffset moves it.
    return requiredBenchMovie(
        QStringLiteral("noise-picture-late.mov"),
        {QStringLiteral("-itsoffset"), QString::number(kPictureDelayMilliseconds / 1000.0),
         QStringLiteral("-i"), undelayed, QStringLiteral("-i"), undelayed, QStringLiteral("-map"),
         QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("1:a"), QStringLiteral("-c"),
         QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("mov")});
}

// The movie's first channel from where its sound begins, as the program's decoder gives it.
std::optional<HeardSoundIndex> soundOf(const QString& path) {
    QAudioFormat format;
    format.setSampleRate(kRate);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Float);
    // The sound is the movie's second track (its first is the picture).
    auto decoder = MovieAudioDecoder::open(path, 1, format);
    const int64_t first = -int64_t{kRate} * kPictureDelayMilliseconds / 1000;
    if (!decoder || !(*decoder)->seek(MediaTime(first, kRate))) {
        return std::nullopt;
    }
    std::vector<float> samples;
    std::vector<char> pcm;
    while ((*decoder)->decodeNext(pcm, [](const MovieAudioDecoder::Failure&) {})) {
        for (size_t at = 0; at + 8 <= pcm.size(); at += 8) {
            float value = 0;
            std::memcpy(&value, pcm.data() + at, sizeof value);
            samples.push_back(value);
        }
    }
    return HeardSoundIndex(std::move(samples), first);
}

double percentile(std::vector<double> values, int percent) {
    if (values.empty()) {
        return NAN;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           (values.size() * static_cast<size_t>(percent)) / 100)];
}

void BM_MovieSoundThroughServer(benchmark::State& state, bool previews, Load load) {
    const QString path = noiseMovie();
    const std::optional<HeardSoundIndex> sound = soundOf(path);
    if (!sound) {
        state.SkipWithError("the movie's sound does not decode");
        return;
    }
    QTemporaryDir listFolder;
    const QString importList = importListOf(listFolder, path);
    std::vector<double> lags;
    std::vector<double> offsets;
    double memoryGrowth = NAN;
    int windows = 0;
    for (auto _ : state) {
        JackServerGuard jack;
        if (!jack.isRunning()) {
            state.SkipWithError(("no JACK server: " + jack.errorText()).toStdString().c_str());
            return;
        }
        PulseServerGuard pulse;
        if (!pulse.isRunning()) {
            state.SkipWithError(("no sound server: " + pulse.errorText()).toStdString().c_str());
            return;
        }
        PulseMonitorRecorder recorder(pulse.serverString(),
                                      QString::fromLatin1(PulseServerGuard::kSink));
        Program program(importList,
                        {{QStringLiteral("VideoAudioEnabled"), true},
                         {QStringLiteral("VideoAudioDuringScrub"), previews},
                         {QStringLiteral("VideoAudioVolume"), 1.0}},
                        {{QStringLiteral("PULSE_SERVER"), pulse.serverString()}});
        Run run(jack, program);
        std::optional<Daw>& daw = run.daw;
        const auto fail = [&](const char* what) { run.fail(state, what); };
        if (!run.programReady(state)) {
            return;
        }
        if (!run.connectDaw(state, "orsan-sound-bench")) {
            return;
        }
        daw->send({0xF0, 0x7D, 0x4F, 0x44, 0x03, 0xF7});
        if (!program.waitForPrefix("sync configured fps=25 items=1", 15000)) {
            return fail("the movie was not imported");
        }
        daw->send(timeDisplay(5));
        if (!program.waitForPrefix("seek completion frame=5 finished=true")) {
            return fail("the first display was not shown");
        }
        QThread::msleep(1000);
        std::optional<BusyProcesses> busy;
        if (load == Load::busyPerCore) {
            busy.emplace();
            QThread::msleep(500);
        }

        // The scrub.
        const double memoryBefore = residentMegabytes(program.pid());
        const int64_t start = monotonicNanoseconds();
        for (int k = 0; k < kScrubPositions; ++k) {
            const int64_t due = start + int64_t{k} * kScrubIntervalMs * 1'000'000;
            while (monotonicNanoseconds() < due) {
                QThread::usleep(200);
            }
            daw->send(timeDisplay(5 + (int64_t{k} * kScrubStride) % kScrubSpan));
        }
        QThread::msleep(500);
        memoryGrowth = residentMegabytes(program.pid()) - memoryBefore;
        const int64_t wallMinusHost = wallMinusHostNanoseconds();
        lags.clear();

        // The roll from a second before the slot.
        daw->send(timeDisplay(-25));
        QThread::msleep(1000);
        const int64_t rollStart = monotonicNanoseconds();
        for (int k = 0; k < 100; ++k) {
            const int64_t due = rollStart + int64_t{k} * 40'000'000;
            while (monotonicNanoseconds() < due) {
                QThread::usleep(200);
            }
            daw->send(timeDisplay(-24 + k));
        }
        QThread::msleep(300);
        busy.reset();
        const auto parts = recorder.parts();
        offsets.clear();
        windows = 0;
        if (!parts.empty()) {
            const PulseMonitorRecorder::Part& part = parts.back();
            for (int64_t at = rollStart + 150'000'000; at + 150'000'000 < rollStart + 4'000'000'000;
                 at += 20'000'000) {
                const double dawSeconds = -24.0 / 25.0 + static_cast<double>(at - rollStart) / 1e9;
                if (dawSeconds < -kPictureDelayMilliseconds / 1000.0 + 0.1) {
                    continue;
                }
                ++windows;
                const int64_t index = part.sampleAt(static_cast<uint64_t>(at));
                const auto heard = index >= 0
                                       ? sound->sampleOf(part.samples, static_cast<size_t>(index))
                                       : std::nullopt;
                if (heard) {
                    offsets.push_back((static_cast<double>(*heard) / kRate - dawSeconds) * 1000.0);
                }
            }
        }
        run.finish();
        // The positions' lags, from the whole log.
        QFile log(program.homePath() + QStringLiteral("/state/Orsan/frame-sync.log"));
        if (getenv("DEBUGB"))
            QFile::copy(log.fileName(), QStringLiteral("/tmp/bench-%1.log").arg(previews));
        if (log.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : log.readAll().split('\n')) {
                const qsizetype gap = line.indexOf("  ");
                if (gap <= 0) {
                    continue;
                }
                const QString message = QString::fromUtf8(line.mid(gap + 2));
                const auto host = hostNanosecondsOf(message);
                if (!message.startsWith(QStringLiteral("HUI TC=")) || !host || *host < start ||
                    *host > start + int64_t{kScrubPositions} * kScrubIntervalMs * 1'000'000) {
                    continue;
                }
                const int64_t wall =
                    QDateTime::fromString(QString::fromLatin1(line.left(gap)), Qt::ISODateWithMs)
                        .toMSecsSinceEpoch();
                lags.push_back(std::max(
                    0.0,
                    static_cast<double>(wall * 1'000'000 - wallMinusHost - *host) / 1e6 - 1.0));
            }
        }
    }
    std::vector<double> absolute;
    for (const double offset : offsets) {
        absolute.push_back(std::abs(offset));
    }
    std::fprintf(stderr,
                 "previews %s, %s: %zu of %d positions handled, late p50 %.1f ms p95 %.1f ms max "
                 "%.1f ms; memory grew %.1f MB; roll heard at %zu of %d moments, offset median "
                 "%+.1f ms, p95 of its size %.1f ms\n",
                 previews ? "on" : "off", load == Load::idle ? "idle" : "busy", lags.size(),
                 kScrubPositions, percentile(lags, 50), percentile(lags, 95), percentile(lags, 100),
                 memoryGrowth, offsets.size(), windows, percentile(offsets, 50),
                 percentile(absolute, 95));
    state.counters["positions_handled"] = static_cast<double>(lags.size());
    state.counters["lag_p50_ms"] = percentile(lags, 50);
    state.counters["lag_p95_ms"] = percentile(lags, 95);
    state.counters["lag_p95_frames"] = percentile(lags, 95) / kFramePeriodMs;
    state.counters["memory_growth_mb"] = memoryGrowth;
    state.counters["roll_heard_fraction"] =
        windows > 0 ? static_cast<double>(offsets.size()) / windows : 0.0;
    state.counters["offset_median_ms"] = percentile(offsets, 50);
    state.counters["offset_p95_abs_ms"] = percentile(absolute, 95);
}

} // namespace

BENCHMARK_CAPTURE(BM_MovieSoundThroughServer, previews_off_idle, false, Load::idle)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MovieSoundThroughServer, previews_on_idle, true, Load::idle)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MovieSoundThroughServer, previews_off_busyPerCore, false, Load::busyPerCore)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MovieSoundThroughServer, previews_on_busyPerCore, true, Load::busyPerCore)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
