#include "Model/AppModelMovieFiles.h"
#include "Model/AppModelTestSupport.h"
#include "Platform/Movie/MoviePlayer.h"
#include "Playback/VideoPlayerEngine.h"
#include "Playback/VideoPlayerLane.h"
#include "Timeline/TimelineTestSupport.h"
#include "Waveform/VisualTimelinePositionProvider.h"
#include "support/EventLoopWaiting.h"
#include "support/TestMovies.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;
using namespace AppModelMovieFiles;

namespace {

// The bar code of the frame the active lane shows now.
std::optional<int64_t> frameShown(AppModel& model) {
    const auto frame = model.playerEngine().player().frameAtHostTime(HostClock::nowNanoseconds());
    return frame ? TestMovies::frameIndexInPicture(frame->image) : std::nullopt;
}

} // namespace

// A machine without a DAW: nothing has told the picture where to stand, and the only movie starts
// at 01:00:00:00. Free run plays that movie from its first frame, on the real clock: what is shown
// moves on from frame 0 as the clock runs, and stopping leaves the picture on the frame it
// reached, which is where the visual playhead stops too.
TEST(DawInputServiceFreeRunOnTheRealClock, WithoutADawPlaysTheFirstPlacementFromItsFirstFrame) {
    Harness h;
    AppModel::Options options = h.options();
    options.makePlayer = {};
    options.now = HostClock::system();
    h.model = std::make_unique<AppModel>(h.defaults, h.standard, h.panels, h.motion, options);
    AppModel& model = *h.model;
    model.start();
    model.movieIntake().openVideos(
        {movieNamed(h.dir, TestMovies::Kind::h264Mov25, QStringLiteral("reel.mov"))},
        AppLanguage::english);
    ASSERT_TRUE(waitUntil(
        [&] {
            finishBackgroundWork();
            return model.timelineEditor().mediaInfo().has_value() &&
                   !model.timelineEditor().resolvedTimeline().placements().empty();
        },
        30000));
    ASSERT_EQ(model.timelineEditor().timeline().items.front().startTimecode,
              QStringLiteral("01:00:00:00"));
    h.clearLog();

    model.dawInput().toggleFreeRun();
    ASSERT_TRUE(model.dawInput().isFreeRunning());
    EXPECT_EQ(h.logLinesStartingWith("free run started at "),
              QStringList{"free run started at " + MediaTime(0, 25).text()});
    ASSERT_TRUE(
        waitUntil([&] { return model.visualTimelineProvider().snapshot().asPlaying(); }, 20000));
    const VisualTimelineSnapshot::Playing playing =
        *model.visualTimelineProvider().snapshot().asPlaying();
    // The visual playhead (the waveform's, the navigator's) stands on the timeline: at the
    // movie's start, 01:00:00:00, frame 90 000 at 25 fps.
    EXPECT_EQ(playing.anchorAssetFrame, 90000);
    EXPECT_EQ(playing.anchorAssetTime.seconds(), 3600.0);
    EXPECT_EQ(model.playerEngine().lastCompletedFrame(), 0);

    // Half a second on the movie has moved on from its first frame, never past the clock.
    ASSERT_TRUE(waitUntil(
        [&] { return HostClock::nowNanoseconds() > playing.anchorHostTimeNanoseconds + 500 * ms; },
        5000));
    int samples = 0;
    int blank = 0;
    int ahead = 0;
    const bool movedOn = waitUntil(
        [&] {
            const uint64_t before = HostClock::nowNanoseconds();
            const std::optional<int64_t> shown = frameShown(model);
            const auto clockFrames =
                static_cast<int64_t>((before - playing.anchorHostTimeNanoseconds) / (40 * ms));
            ++samples;
            blank += shown ? 0 : 1;
            ahead += shown.value_or(0) > clockFrames + 1 ? 1 : 0;
            return shown.value_or(0) >= 10;
        },
        10000);
    EXPECT_TRUE(movedOn);
    EXPECT_EQ(blank, 0) << "of " << samples << " samples";
    EXPECT_EQ(ahead, 0) << "of " << samples << " samples";

    model.dawInput().toggleFreeRun();
    EXPECT_FALSE(model.dawInput().isFreeRunning());
    const auto* stopped = model.visualTimelineProvider().snapshot().asPositioned();
    ASSERT_NE(stopped, nullptr);
    const int64_t stoppedFrame = stopped->assetFrame - 90000;
    EXPECT_GE(stoppedFrame, 10);
    // The picture stays on the frame it reached, where the playhead stopped.
    ASSERT_TRUE(waitUntil([&] { return frameShown(model) == stoppedFrame; }, 5000))
        << frameShown(model).value_or(-1) << " " << stoppedFrame;
    QThread::msleep(300);
    QCoreApplication::processEvents();
    EXPECT_EQ(frameShown(model), stoppedFrame);
    EXPECT_EQ(h.logLinesStartingWith("free run stopped at ").size(), 1);
}

// Stopping before the first frame of the placement is in: nothing rolls afterwards, and a free
// run started again is the only one that starts the picture.
TEST(DawInputServiceFreeRunTest, AStopBeforeTheFirstFrameLandsLeavesThePictureStill) {
    Harness h;
    AppModel& model = h.make();
    model.start();
    using namespace TimelineTestSupport;
    publishTimeline(model,
                    timeline({slot("01:00:00:00", {inspected("reel", FrameRate::fps25(), 10)})}));
    showFocusedPicture(model,
                       TimelineTestSupport::mediaInfo(FrameRate::fps25(), MediaTime(600, 60)));
    const QUuid slotID = model.timelineEditor().timeline().items.front().id;

    model.dawInput().toggleFreeRun();
    ASSERT_TRUE(model.dawInput().isFreeRunning());
    EXPECT_EQ(model.playerEngine().activeLane().itemID(), slotID);
    ASSERT_FALSE(h.players.empty());
    FakeMoviePlayer& player = *h.players.front();
    model.dawInput().toggleFreeRun();
    EXPECT_FALSE(model.dawInput().isFreeRunning());
    player.finishLoading({}, MediaTime(600, 60));
    QCoreApplication::processEvents();
    player.finishPendingSeek();
    QCoreApplication::processEvents();
    EXPECT_EQ(player.rate(), 0.0);
    EXPECT_EQ(model.visualTimelineProvider().snapshot().asPlaying(), nullptr);

    model.dawInput().toggleFreeRun();
    ASSERT_TRUE(player.finishPendingSeek());
    QCoreApplication::processEvents();
    EXPECT_EQ(player.rate(), 1.0);
    ASSERT_NE(model.visualTimelineProvider().snapshot().asPlaying(), nullptr);
    // 01:00:00:00 at 25 fps.
    EXPECT_EQ(model.visualTimelineProvider().snapshot().asPlaying()->anchorAssetFrame, 90000);
}

// A free run's first landing can come after the service that asked for it is gone (the players
// belong to the engine, which outlives it): it then starts nothing.
TEST(DawInputServiceFreeRunTest, ALandingAfterTheServiceIsGoneStartsNothing) {
    Harness h;
    AppModel& model = h.make();
    model.start();
    using namespace TimelineTestSupport;
    publishTimeline(model,
                    timeline({slot("01:00:00:00", {inspected("reel", FrameRate::fps25(), 10)})}));
    showFocusedPicture(model,
                       TimelineTestSupport::mediaInfo(FrameRate::fps25(), MediaTime(600, 60)));
    auto playback = std::make_unique<PlaybackService>(
        model.playerEngine(), model.visualTimelineProvider(), [&h] { return h.now(); },
        modelLog(model));
    auto service = std::make_unique<DawInputService>(
        DawInputService::Parts{h.defaults, *playback, model.timelineEditor()}, h.scheduler,
        [&h] { return h.now(); }, modelLog(model));

    service->toggleFreeRun();
    ASSERT_TRUE(service->isFreeRunning());
    ASSERT_FALSE(h.players.empty());
    FakeMoviePlayer& player = *h.players.front();
    player.finishLoading({}, MediaTime(600, 60));
    QCoreApplication::processEvents();
    service.reset();
    playback.reset();
    ASSERT_TRUE(player.finishPendingSeek());
    QCoreApplication::processEvents();
    EXPECT_EQ(player.rate(), 0.0);
    EXPECT_EQ(model.visualTimelineProvider().snapshot().asPlaying(), nullptr);
}
