#include "Playback/VideoPlayerEngine.h"

#include "Platform/Movie/FFmpegMoviePlayer.h"
#include "Playback/PlaybackSyncController.h"
#include "Timeline/ResolvedTimeline.h"
#include "Waveform/VisualTimelinePositionProvider.h"
#include "support/EventLoopWaiting.h"
#include "support/HostClockUnits.h"
#include "support/TestMovies.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

using namespace HostClockUnits;

namespace driftOfThePictureShown {

// Holds up a player's decoding: while shut, the decoding thread waits in the frame filter it runs
// on every frame it decodes, as it does on a machine too busy to decode in time. No frame is
// decoded meanwhile; those decoded before stay.
class DecodingGate {
public:
    MoviePlayer::FrameFilter filter() {
        return [this](QImage&) {
            std::unique_lock lock(m_mutex);
            m_opened.wait(lock, [this] { return m_open; });
        };
    }
    void open() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

// "drift … drift_frames=-2.000 …" → -2.0.
std::optional<double> driftFrames(const QString& line) {
    static const QRegularExpression pattern(QStringLiteral(" drift_frames=([-+][0-9.]+) "));
    const auto match = pattern.match(line);
    if (!line.startsWith(QStringLiteral("drift ")) || !match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1).toDouble();
}

} // namespace driftOfThePictureShown

// A DAW rolls one movie, one position a frame, on a clock the test moves; the clock stops in the
// middle of each frame until the picture shows the DAW's frame and the next is decoded. Then the
// player's decoding is held up: the picture stays on the last frame decoded ahead while the clock
// and the DAW go on. At every position, the drift measured is where the picture shown stands
// against the DAW's frame (read from its bar code at the position's instant), not where the
// player's clock is: a picture that fell two frames behind three positions in a row is resynced.
// Once decoding goes on, the resynced picture is the DAW's frame again, with no drift.
TEST(VideoPlayerEngineWithSyncController, ThePictureShownIsWhatDriftIsMeasuredFrom) {
    using namespace driftOfThePictureShown;
    std::atomic<uint64_t> clock{2'000'000'000'000};
    const FrameRate rate = FrameRate::fps25();
    const int64_t hour = 3600 * 25;
    const QUuid item = QUuid::createUuid();
    VideoPlayerEngine engine({}, [&] { return clock.load(); });
    VisualTimelinePositionProvider visual;
    PlaybackSyncController controller(engine, visual,
                                      PlaybackSyncConfiguration::conservativeInitial());
    QStringList log;
    const auto sink = [&](const QString& line) { log << line; };
    engine.setDiagnosticLog(sink);
    controller.setDiagnosticLog(sink);
    controller.configure(ResolvedTimeline(rate, {{item, 0, hour, 125, rate}},
                                          QHash<QUuid, TimelineItemDiagnostics>{}),
                         {{item, TestMovies::path(TestMovies::Kind::h264Mov25)}});
    DecodingGate gate;
    // Before the engine goes: its decoding thread must not be left waiting.
    const auto openAtTheEnd = qScopeGuard([&] { gate.open(); });
    auto& player = dynamic_cast<FFmpegMoviePlayer&>(engine.player());

    const auto shownAt = [&](uint64_t host) -> std::optional<int64_t> {
        const auto frame = player.frameAtHostTime(host);
        return frame ? TestMovies::frameIndexInPicture(frame->image) : std::nullopt;
    };
    const auto isAnchoring = [&] {
        const auto phase = controller.phase();
        return phase == PlaybackSyncController::Phase::anchoring ||
               phase == PlaybackSyncController::Phase::resyncing;
    };

    // Parked on the movie's frame 10.
    controller.handle({SMPTETimecode::fromAbsoluteFrames(hour + 10, rate).value(), clock.load()});
    ASSERT_TRUE(waitUntil([&] {
        return engine.lastCompletedFrame() == 10 && !engine.activeLane().isSeekInFlight();
    }));

    // The roll: frame 11 + k at start + k × 40 ms, with the 50 ms tick.
    constexpr uint64_t period = 40 * ms;
    const uint64_t start = clock.load() + 100 * ms;
    uint64_t nextTick = start;
    int64_t k = 0;
    // Sends the next position at its instant and gives its drift line, if one was measured.
    const auto sendNext = [&]() -> std::optional<QString> {
        const uint64_t host = start + static_cast<uint64_t>(k) * period;
        clock = host;
        const qsizetype before = log.size();
        controller.handle({SMPTETimecode::fromAbsoluteFrames(hour + 11 + k, rate).value(), host});
        if (host >= nextTick) {
            controller.tick(host);
            nextTick += 50 * ms;
        }
        ++k;
        for (const QString& line : log.mid(before)) {
            if (line.startsWith(QStringLiteral("drift "))) {
                return line;
            }
        }
        return std::nullopt;
    };
    // In the middle of the last position's frame: the picture shows it, and the next position's
    // frame is decoded, before the clock goes on.
    const auto settle = [&] {
        const uint64_t host = start + static_cast<uint64_t>(k - 1) * period;
        clock = host + period / 2;
        if (!waitUntil([&] { return !isAnchoring() && !engine.activeLane().isSeekInFlight(); })) {
            return false;
        }
        if (controller.phase() != PlaybackSyncController::Phase::playing) {
            return true;
        }
        const int64_t expected = 11 + k - 1;
        return waitUntil([&] { return shownAt(clock.load()) == expected; }) && waitUntil([&] {
                   return player.pictureTimeAtHostTime(host + period) ==
                          player.timeAtHostTime(host + period);
               });
    };

    // Playing, every frame the DAW's: no drift.
    int playing = 0;
    while (playing < 5 && k < 40) {
        const std::optional<QString> drift = sendNext();
        ASSERT_TRUE(settle()) << "frame " << 11 + k - 1;
        if (drift) {
            EXPECT_EQ(driftFrames(*drift), 0.0) << drift->toStdString();
            ++playing;
        }
    }
    ASSERT_EQ(playing, 5);

    // Decoding held up, once the frames ahead are decoded: the clock and the DAW go on, the
    // picture stays on the last of them.
    ASSERT_TRUE(waitUntil([&] { return player.queuedFrameCount() == 4; }));
    player.setFrameFilter(gate.filter());
    int behind = 0;
    double worst = 0.0;
    bool resynced = false;
    for (int packet = 0; packet < 12 && !resynced; ++packet) {
        const int64_t dawFrame = 11 + k;
        const uint64_t host = start + static_cast<uint64_t>(k) * period;
        const std::optional<QString> drift = sendNext();
        ASSERT_TRUE(drift) << "frame " << dawFrame;
        const std::optional<int64_t> shown = shownAt(host);
        ASSERT_TRUE(shown) << "frame " << dawFrame;
        // Never ahead of the DAW: a frame decoded before the hold, at most the DAW's own.
        EXPECT_LE(*shown, dawFrame);
        EXPECT_EQ(driftFrames(*drift), static_cast<double>(*shown - dawFrame))
            << "frame " << dawFrame << " shows " << *shown << ": " << drift->toStdString();
        behind += *shown < dawFrame ? 1 : 0;
        worst = std::min(worst, static_cast<double>(*shown - dawFrame));
        resynced = controller.phase() == PlaybackSyncController::Phase::resyncing;
    }
    EXPECT_GE(behind, 3);
    EXPECT_LE(worst, -2.0);
    ASSERT_TRUE(resynced) << log.filter(QStringLiteral("drift ")).join(u'\n').toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("hard resync begin reason=drift")).size(), 1);

    // Decoding goes on: the resync lands and the picture is the DAW's frame again.
    gate.open();
    playing = 0;
    while (playing < 5 && k < 80) {
        const std::optional<QString> drift = sendNext();
        ASSERT_TRUE(settle()) << "frame " << 11 + k - 1;
        if (drift && controller.phase() == PlaybackSyncController::Phase::playing) {
            EXPECT_EQ(driftFrames(*drift), 0.0) << drift->toStdString();
            ++playing;
        }
    }
    EXPECT_EQ(playing, 5);
    EXPECT_EQ(log.filter(QStringLiteral("hard resync begin")).size(), 1);
}
