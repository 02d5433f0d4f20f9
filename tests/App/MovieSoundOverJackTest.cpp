#include "OrsanJackRun.h"
#include "Platform/HostClock.h"
#include "support/HeardSoundIndex.h"
#include "support/HuiPeer.h"
#include "support/JackServerGuard.h"
#include "support/NoiseMovie.h"
#include "support/PulseMonitorRecorder.h"
#include "support/PulseServerGuard.h"
#include "support/ResidentMemory.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iostream>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t ms = 1'000'000;
constexpr int kRate = NoiseMovie::kRate;
// The movie's picture begins half a second after its sound: a roll from the gap hears the sound
// before the picture.
constexpr int kPictureDelayMilliseconds = 500;
constexpr int kMovieSeconds = 8;
// The slot of the imported movie begins at 01:00:00:00.
constexpr int64_t kSlotStart = 3600 * 25;

// The movie's whole sound, from where it begins, indexed.
HeardSoundIndex indexOf(const NoiseMovie& movie) {
    const int64_t first = -int64_t{kRate} * kPictureDelayMilliseconds / 1000;
    return HeardSoundIndex(movie.soundAt(MediaTime(first, kRate), int64_t{kRate} * kMovieSeconds),
                           first);
}

// The host clock (monotonic) less the wall clock the log's stamps are in.
int64_t monotonicLessWall() {
    timespec monotonic{};
    timespec wall{};
    clock_gettime(CLOCK_MONOTONIC, &monotonic);
    clock_gettime(CLOCK_REALTIME, &wall);
    return (monotonic.tv_sec - wall.tv_sec) * 1'000'000'000LL + monotonic.tv_nsec - wall.tv_nsec;
}

// How late each DAW position reached the program's handling after it arrived (in ms), for the
// positions that arrived between the host times.
std::vector<double> positionLags(const OrsanRun& run, uint64_t from, uint64_t to) {
    static const QRegularExpression hostTime(QStringLiteral("^HUI TC=.* host_ns=(\\d+)"));
    const int64_t offset = monotonicLessWall();
    std::vector<double> lags;
    for (const OrsanRun::Stamped& line : run.stampedMessages()) {
        const QRegularExpressionMatch match = hostTime.match(line.message);
        if (!match.hasMatch()) {
            continue;
        }
        const uint64_t arrived = match.captured(1).toULongLong();
        if (arrived < from || arrived > to) {
            continue;
        }
        const int64_t handled = line.when.toMSecsSinceEpoch() * 1'000'000LL + offset;
        // The stamp has whole milliseconds: a position handled within the millisecond it came is
        // not late.
        lags.push_back(std::max(
            0.0, static_cast<double>(handled - static_cast<int64_t>(arrived)) / 1e6 - 1.0));
    }
    return lags;
}

double quantile(std::vector<double> values, double q) {
    if (values.empty()) {
        return NAN;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1))];
}

uint64_t startOf(const HuiPeer::Run& peer) {
    static const QRegularExpression start(QStringLiteral("start_ns=(\\d+)"));
    const QRegularExpressionMatch match = start.match(peer.notes.join(u' '));
    return match.hasMatch() ? match.captured(1).toULongLong() : 0;
}

// What a scrub let the user hear: of its positions in the slot, how many were heard (the movie's
// sound of the position's frame, begun after the position came and before the next came and went),
// and how soon after its position the first sample of each was heard.
struct ScrubHeard {
    int positions = 0;
    int heard = 0;
    std::vector<double> soonMs;
};

ScrubHeard heardOfScrub(const std::vector<PulseMonitorRecorder::Part>& parts,
                        const HeardSoundIndex& sound, uint64_t start, int count, int intervalMs,
                        int64_t firstFrame, int stride, int span) {
    ScrubHeard result;
    for (int k = 0; k < count; ++k) {
        const uint64_t at = start + static_cast<uint64_t>(k) * intervalMs * ms;
        const int64_t frame = firstFrame + (int64_t{k} * stride) % span;
        const int64_t itemSample = (frame - kSlotStart) * kRate / 25;
        ++result.positions;
        for (const PulseMonitorRecorder::Part& part : parts) {
            const int64_t from = std::max<int64_t>(0, part.sampleAt(at));
            const int64_t to = std::min<int64_t>(static_cast<int64_t>(part.samples.size()),
                                                 part.sampleAt(at + (intervalMs + 60) * ms));
            bool found = false;
            for (int64_t i = from; i < to && !found; i += 48) {
                const auto heard = sound.sampleOf(part.samples, static_cast<size_t>(i));
                if (heard && *heard >= itemSample && *heard < itemSample + kRate / 10) {
                    found = true;
                    // Back to the snippet's first sample.
                    result.soonMs.push_back(
                        (static_cast<double>(part.hostTimeOfSample(i - (*heard - itemSample))) -
                         static_cast<double>(at)) /
                        1e6);
                }
            }
            if (found) {
                ++result.heard;
                break;
            }
        }
    }
    return result;
}

} // namespace

// The built program with the movie's sound on and its previews while positioning allowed, playing
// through a real sound server (a private PulseAudio server, its null sink recorded), following a
// DAW over JACK: a roll from the gap hears the sound before the picture and then in the slot, each
// sample at the DAW's time; a 30 s scrub of 25 positions a second hears the movie at the positions,
// handles every position promptly and keeps its memory; the server killed and started again
// mid-scrub leaves the program following the DAW, is said once, and the sound comes back.
TEST(MovieSoundOverJackTest, TheMoviesSoundThroughTheServerFollowsTheDawAndOutlivesTheServer) {
    JackServerGuard jack;
    ASSERT_TRUE(jack.isRunning()) << jack.errorText().toStdString();
    PulseServerGuard pulse;
    ASSERT_TRUE(pulse.isRunning()) << pulse.errorText().toStdString();
    QTemporaryDir folder;
    const auto movie = NoiseMovie::make(folder.path(), QStringLiteral("noise.mov"), 21,
                                        kMovieSeconds, kPictureDelayMilliseconds);
    ASSERT_TRUE(movie) << movie.error().toStdString();
    const HeardSoundIndex sound = indexOf(*movie);
    const QString importList = folder.filePath(QStringLiteral("import.txt"));
    {
        QFile list(importList);
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(movie->path().toUtf8() + '\n');
    }
    PulseMonitorRecorder recorder(pulse.serverString(),
                                  QString::fromLatin1(PulseServerGuard::kSink));
    OrsanRun run(jack, importList,
                 {{QStringLiteral("VideoAudioEnabled"), true},
                  {QStringLiteral("VideoAudioDuringScrub"), true},
                  {QStringLiteral("VideoAudioVolume"), 1.0}},
                 {{QStringLiteral("PULSE_SERVER"), pulse.serverString()}});
    ASSERT_TRUE(run.settingsWritten());
    ASSERT_TRUE(run.started()) << run.report();
    ASSERT_TRUE(run.waitForPrefix("virtual MIDI device created")) << run.report();
    ASSERT_EQ(runPeer({QStringLiteral("send:F0,7D,4F,44,03,F7")}).exitCode, 0);
    ASSERT_TRUE(run.waitForPrefix("sync configured fps=25 items=1 timeline_start=01:00:00:00"))
        << run.report();

    // A roll from a second before the slot: 4 s at 25 fps.
    qsizetype from = run.messages().size();
    ASSERT_EQ(runPeer({QStringLiteral("display:00:59:59:00")}).exitCode, 0);
    ASSERT_TRUE(run.waitForPrefix("target timeline_frame=", from)) << run.report();
    QThread::msleep(500);
    const int64_t rollFirst = kSlotStart - 24;
    const HuiPeer::Run roll = runPeer({QStringLiteral("roll:00:59:59:01,100,25")});
    ASSERT_EQ(roll.exitCode, 0) << roll.errorOutput.toStdString();
    const uint64_t rollStart = startOf(roll);
    ASSERT_GT(rollStart, 0u) << roll.notes.join(u' ').toStdString();
    QThread::msleep(300);
    {
        const auto parts = recorder.parts();
        ASSERT_FALSE(parts.empty());
        const PulseMonitorRecorder::Part& part = parts.back();
        // Every 20 ms of the roll where the movie has sound: which of its samples was heard then,
        // against the one the DAW's clock stood on.
        std::vector<double> before;
        std::vector<double> inSlot;
        int windows = 0;
        for (uint64_t at = rollStart + 150 * ms; at + 150 * ms < rollStart + 4000 * ms;
             at += 20 * ms) {
            const double dawSeconds = static_cast<double>(rollFirst - kSlotStart) / 25.0 +
                                      static_cast<double>(at - rollStart) / 1e9;
            if (dawSeconds < -kPictureDelayMilliseconds / 1000.0 + 0.1) {
                continue;
            }
            ++windows;
            const int64_t index = part.sampleAt(at);
            if (index < 0) {
                continue;
            }
            const auto heard = sound.sampleOf(part.samples, static_cast<size_t>(index));
            if (heard) {
                const double offsetMs = (static_cast<double>(*heard) / kRate - dawSeconds) * 1000.0;
                (dawSeconds < 0 ? before : inSlot).push_back(offsetMs);
            }
        }
        std::vector<double> all = before;
        all.insert(all.end(), inSlot.begin(), inSlot.end());
        std::cout << "roll from the gap: " << all.size() << " of " << windows
                  << " moments heard the movie; the sound before the picture "
                  << quantile(before, 0.5) << " ms (median), in the slot " << quantile(inSlot, 0.5)
                  << " ms; largest " << std::max(std::abs(quantile(all, 0.0)), quantile(all, 1.0))
                  << " ms ahead of the DAW (negative: behind)\n";
        EXPECT_FALSE(before.empty()) << "the sound before the picture was not heard\n"
                                     << run.messages()
                                            .mid(from)
                                            .filter(QRegularExpression(QStringLiteral(
                                                "sound|standby|play start|audio|target|state")))
                                            .join(u'\n')
                                            .left(6000)
                                            .toStdString();
        EXPECT_GE(static_cast<int>(all.size()), windows * 8 / 10) << run.report();
        // Within a frame of the DAW's time, every moment heard.
        EXPECT_LT(std::abs(quantile(all, 0.05)), 40.0);
        EXPECT_LT(std::abs(quantile(all, 0.95)), 40.0);
    }

    // A 30 s scrub, 25 positions a second, jumping 7 frames at a time through the slot.
    constexpr int kScrubCount = 750;
    const int64_t scrubFirst = kSlotStart + 5;
    const double memoryBefore = residentMegabytes(run.processId());
    HuiPeer::Run scrub;
    std::thread daw([&] {
        scrub = HuiPeer::run({QStringLiteral("scrub:01:00:00:05,%1,40,7,150").arg(kScrubCount)},
                             /*lingerMs=*/100, QStringLiteral("Orsan"), false);
    });
    daw.join();
    ASSERT_EQ(scrub.exitCode, 0) << scrub.errorOutput.toStdString();
    ASSERT_TRUE(run.isRunning()) << run.report();
    QThread::msleep(300);
    const double memoryAfter = residentMegabytes(run.processId());
    const uint64_t scrubStart = startOf(scrub);
    const std::vector<double> lags =
        positionLags(run, scrubStart, scrubStart + kScrubCount * 40 * ms);
    const ScrubHeard heard =
        heardOfScrub(recorder.parts(), sound, scrubStart, kScrubCount, 40, scrubFirst, 7, 150);
    std::cout << "scrub of " << kScrubCount << " positions: " << lags.size()
              << " handled, late p50 " << quantile(lags, 0.5) << " ms, p95 " << quantile(lags, 0.95)
              << " ms; " << heard.heard << " of " << heard.positions << " heard, the first sample "
              << quantile(heard.soonMs, 0.5) << " ms after the position (median); memory "
              << memoryBefore << " -> " << memoryAfter << " MB\n";
    EXPECT_GE(static_cast<int>(lags.size()), kScrubCount * 95 / 100) << run.report();
    EXPECT_LT(quantile(lags, 0.95), 40.0);
    EXPECT_GE(heard.heard, heard.positions * 8 / 10);
    EXPECT_LT(memoryAfter - memoryBefore, 20.0);

    // The server goes away 3 s into a 12 s scrub and comes back 4 s later.
    from = run.messages().size();
    constexpr int kOutageCount = 300;
    std::thread outage([&] {
        scrub = HuiPeer::run({QStringLiteral("scrub:01:00:00:05,%1,40,7,150").arg(kOutageCount)},
                             /*lingerMs=*/100, QStringLiteral("Orsan"), false);
    });
    QThread::msleep(3000);
    const size_t partsBefore = recorder.parts().size();
    pulse.kill();
    const uint64_t killed = HostClock::nowNanoseconds();
    QThread::msleep(4000);
    const bool restarted = pulse.start();
    const uint64_t back = HostClock::nowNanoseconds();
    outage.join();
    ASSERT_TRUE(restarted) << pulse.errorText().toStdString();
    ASSERT_EQ(scrub.exitCode, 0) << scrub.errorOutput.toStdString();
    QThread::msleep(300);
    ASSERT_TRUE(run.isRunning()) << "the program ended with the server\n" << run.report();
    const uint64_t outageStart = startOf(scrub);
    const std::vector<double> lagsWithout = positionLags(run, killed, back);
    const QStringList said = run.messages().mid(from).filter(QStringLiteral("movie audio"));
    const auto parts = recorder.parts();
    const std::vector<PulseMonitorRecorder::Part> afterParts(
        parts.begin() + static_cast<std::ptrdiff_t>(std::min(parts.size(), partsBefore)),
        parts.end());
    const ScrubHeard heardAgain =
        heardOfScrub(afterParts, sound, outageStart, kOutageCount, 40, scrubFirst, 7, 150);
    std::cout << "the server gone for 4 s: " << lagsWithout.size()
              << " positions handled meanwhile, late p95 " << quantile(lagsWithout, 0.95)
              << " ms; said: " << said.join(QStringLiteral(" | ")).toStdString() << "; "
              << heardAgain.heard << " positions heard from the new server\n";
    EXPECT_GE(static_cast<int>(lagsWithout.size()), 80) << "the DAW was not followed";
    EXPECT_LT(quantile(lagsWithout, 0.95), 40.0);
    ASSERT_EQ(said.size(), 2) << said.join(u'\n').toStdString();
    EXPECT_TRUE(
        said[0].startsWith(QStringLiteral("movie audio silent reason=sound-server-unavailable")));
    EXPECT_EQ(said[1], QStringLiteral("movie audio heard again"));
    // The device connects again within a second or so of the server's return, and the last
    // 5 s of the scrub are heard.
    EXPECT_GE(heardAgain.heard, 50);
}
