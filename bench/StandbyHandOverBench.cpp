// Hand-over at an item boundary: the time from the player engine's activate() of an item
// to the moment its active player presents the item's frame, on 1080p25 H.264 (GOP 50).
//
//  - PrerolledHandOver: the item waits pre-rolled on the standby lane (paused at time 0,
//    as the sync controller leaves it); activate() exchanges the lanes.
//  - PrerolledAnchoredStart: the same hand-over while the DAW plays: activate(), the
//    anchor seek at time 0 and the timed start, until the player presents the frame the
//    host clock asks for.
//  - LoadedActivation, for comparison: the item is in no lane; activate() loads it and an
//    exact seek to time 0 follows, until the frame is presented.
//
// The goal for the pre-rolled hand-over is less than one frame period (40 ms at 25 fps).
// Movies are made once with the ffmpeg command-line tool into bench-fixtures/ beside the
// program.

#include "BenchFixtures.h"
#include "Platform/HostClock.h"
#include "Playback/VideoPlayerEngine.h"
#include "Playback/VideoPlayerLane.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

constexpr int kRate = 25;
constexpr double kFramePeriodMilliseconds = 1000.0 / kRate;
const FrameRate kMovieRate = FrameRate::fps25();

QString movie(const QString& name, const QString& source) {
    return requiredBenchMovie(
        name, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
               QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
               QStringLiteral("veryfast"), QStringLiteral("-g"), QStringLiteral("50"),
               QStringLiteral("-bf"), QStringLiteral("2"), QStringLiteral("-pix_fmt"),
               QStringLiteral("yuv420p")});
}

QString movieX() {
    return movie(QStringLiteral("handover-x-1080p25.mov"),
                 QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=10"));
}

QString movieY() {
    return movie(QStringLiteral("handover-y-1080p25.mov"),
                 QStringLiteral("smptehdbars=size=1920x1080:rate=25:duration=10"));
}

template <typename Predicate>
bool spinUntil(Predicate predicate, int timeoutMilliseconds = 10000) {
    const uint64_t deadline =
        HostClock::nowNanoseconds() + static_cast<uint64_t>(timeoutMilliseconds) * 1'000'000;
    while (!predicate()) {
        if (HostClock::nowNanoseconds() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::usleep(50);
    }
    return true;
}

// The frame the player presents now covers the item time.
bool presents(MoviePlayer& player, MediaTime time) {
    auto frame = player.frameAtHostTime(HostClock::nowNanoseconds());
    return frame && MediaTime::compare(frame->time, time) <= 0 &&
           MediaTime::compare(time, MediaTime::add(frame->time, frame->duration)) < 0;
}

// While playing: the frame presented is the one the host clock asks for.
bool presentsClockFrame(MoviePlayer& player) {
    return player.rate() > 0.0 && presents(player, player.currentTime());
}

struct Items {
    QUuid x = QUuid::createUuid();
    QUuid y = QUuid::createUuid();
    QString pathX = movieX();
    QString pathY = movieY();
};

// Leaves `next` pre-rolled at 0 on the standby lane, the other item active and shown.
bool preroll(VideoPlayerEngine& engine, const QUuid& next, const QString& path) {
    engine.prepareStandby(next, path, MediaTime::zero(), kMovieRate);
    return spinUntil([&] {
        MoviePlayer* standby = engine.standbyPlayer();
        return standby && standby->status() == MoviePlayer::Status::readyToPlay &&
               presents(*standby, MediaTime::zero());
    });
}

void reportMilliseconds(benchmark::State& state, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    if (values.empty()) {
        return;
    }
    state.counters["median_ms"] = values[values.size() / 2];
    state.counters["p95_ms"] = values[std::min(values.size() - 1, values.size() * 95 / 100)];
    state.counters["max_ms"] = values.back();
    state.counters["frame_periods_p95"] =
        values[std::min(values.size() - 1, values.size() * 95 / 100)] / kFramePeriodMilliseconds;
}

void BM_PrerolledHandOver(benchmark::State& state) {
    Items items;
    VideoPlayerEngine engine;
    engine.activate(items.x, items.pathX, kMovieRate);
    spinUntil([&] { return presents(engine.player(), MediaTime::zero()); });
    std::vector<double> values;
    bool towardsY = true;
    for (auto _ : state) {
        const QUuid& next = towardsY ? items.y : items.x;
        const QString& path = towardsY ? items.pathY : items.pathX;
        if (!preroll(engine, next, path)) {
            state.SkipWithError("pre-roll did not land");
            return;
        }
        const uint64_t start = HostClock::nowNanoseconds();
        if (!engine.activate(next, path, kMovieRate)) {
            state.SkipWithError("activate loaded instead of handing over");
            return;
        }
        spinUntil([&] { return presents(engine.player(), MediaTime::zero()); });
        const double seconds = static_cast<double>(HostClock::nowNanoseconds() - start) / 1e9;
        state.SetIterationTime(seconds);
        values.push_back(seconds * 1000.0);
        towardsY = !towardsY;
    }
    reportMilliseconds(state, values);
}

void BM_PrerolledAnchoredStart(benchmark::State& state) {
    Items items;
    VideoPlayerEngine engine;
    engine.activate(items.x, items.pathX, kMovieRate);
    spinUntil([&] { return presents(engine.player(), MediaTime::zero()); });
    std::vector<double> values;
    bool towardsY = true;
    for (auto _ : state) {
        const QUuid& next = towardsY ? items.y : items.x;
        const QString& path = towardsY ? items.pathY : items.pathX;
        engine.pauseAndCancelPendingSeeks(QStringLiteral("next iteration"));
        if (!preroll(engine, next, path)) {
            state.SkipWithError("pre-roll did not land");
            return;
        }
        // The DAW's position at the boundary arrives now; its host time is the anchor.
        const uint64_t start = HostClock::nowNanoseconds();
        engine.activate(next, path, kMovieRate);
        engine.seekForPlaybackAnchor(MediaTime::zero(), 0,
                                     [&engine, start](bool finished, double, MediaTime) {
                                         if (finished) {
                                             engine.startPlayback(MediaTime::zero(), start);
                                         }
                                     });
        spinUntil([&] { return presentsClockFrame(engine.player()); });
        const double seconds = static_cast<double>(HostClock::nowNanoseconds() - start) / 1e9;
        state.SetIterationTime(seconds);
        values.push_back(seconds * 1000.0);
        towardsY = !towardsY;
    }
    engine.pauseAndCancelPendingSeeks(QStringLiteral("done"));
    reportMilliseconds(state, values);
}

void BM_LoadedActivation(benchmark::State& state) {
    Items items;
    VideoPlayerEngine engine;
    std::vector<double> values;
    bool towardsY = true;
    for (auto _ : state) {
        const QUuid& next = towardsY ? items.y : items.x;
        const QString& path = towardsY ? items.pathY : items.pathX;
        const uint64_t start = HostClock::nowNanoseconds();
        engine.activate(next, path, kMovieRate);
        engine.seekExactly(MediaTime::zero(), 0, false);
        spinUntil([&] {
            return engine.lastCompletedFrame() == 0 && presents(engine.player(), MediaTime::zero());
        });
        const double seconds = static_cast<double>(HostClock::nowNanoseconds() - start) / 1e9;
        state.SetIterationTime(seconds);
        values.push_back(seconds * 1000.0);
        towardsY = !towardsY;
    }
    reportMilliseconds(state, values);
}

} // namespace

BENCHMARK(BM_PrerolledHandOver)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_PrerolledAnchoredStart)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);
BENCHMARK(BM_LoadedActivation)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
