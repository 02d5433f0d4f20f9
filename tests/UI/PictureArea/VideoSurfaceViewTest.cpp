#include "UI/PictureArea/VideoSurfaceView.h"

#include "Platform/Movie/FFmpegMoviePlayer.h"
#include "Platform/Movie/FittedPictureSize.h"
#include "Playback/VideoPlayerEngine.h"
#include "UI/Kit/AspectFit.h"
#include "support/EventLoopWaiting.h"
#include "support/FakeMoviePlayer.h"
#include "support/TestMovies.h"

#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++count;
        }
        return false;
    }
};

// A scripted player that remembers for which host times it was asked for a frame.
class AskedTimesPlayer : public FakeMoviePlayer {
public:
    using FakeMoviePlayer::FakeMoviePlayer;
    std::shared_ptr<const VideoFrame> frameAtHostTime(uint64_t hostTimeNanoseconds) override {
        askedHostTimes.push_back(hostTimeNanoseconds);
        return FakeMoviePlayer::frameAtHostTime(hostTimeNanoseconds);
    }
    std::vector<uint64_t> askedHostTimes;
};

std::shared_ptr<const VideoFrame> solidFrame(QColor colour, QSize size = QSize(160, 90)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    auto frame = std::make_shared<VideoFrame>();
    frame->image = image;
    frame->time = MediaTime::zero();
    frame->duration = MediaTime(1, 25);
    frame->displayAspectRatio = displayAspectRatioOf(QSizeF(size));
    return frame;
}

QImage grabbed(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The picture inside the surface's shot, scaled back to the movie's size.
QImage pictureIn(const QImage& shot, double aspect, QSize movieSize) {
    const QRect fitted = aspectFitRect(aspect, QRectF(shot.rect())).toRect();
    return shot.copy(fitted).scaled(movieSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool seekAndWait(MoviePlayer& player, MediaTime time) {
    std::optional<bool> landed;
    player.seek(time, [&](bool finished) { landed = finished; });
    return waitUntil([&] { return landed.has_value(); }) && *landed;
}

// The movie loaded into the player, positioned on `frame`.
testing::AssertionResult loadedOnFrame(FFmpegMoviePlayer& player, TestMovies::Kind kind,
                                       int frame) {
    player.load(TestMovies::path(kind));
    if (!waitUntil([&] { return player.status() != MoviePlayer::Status::unknown; }) ||
        player.status() != MoviePlayer::Status::readyToPlay) {
        return testing::AssertionFailure() << "not ready: " << player.errorText().toStdString();
    }
    if (!seekAndWait(player, TestMovies::description(kind).frameTime(frame))) {
        return testing::AssertionFailure() << "the seek to frame " << frame << " did not land";
    }
    return testing::AssertionSuccess();
}

} // namespace

// A 1920 × 1080 movie in a 1200 × 900 surface: 1200 × 675 of picture with bars of 112.5 above
// and below. The picture, scaled back, carries the frame the player was positioned on.
TEST(VideoSurfaceView, DrawsTheDecodedFrameAspectFitOnBlackAndFollowsASeek) {
    const TestMovies::Kind kind = TestMovies::Kind::h264Mov25;
    const TestMovies::Description movie = TestMovies::description(kind);
    FFmpegMoviePlayer player;
    ASSERT_TRUE(loadedOnFrame(player, kind, 10));

    VideoSurfaceView view;
    view.resize(1200, 900);
    view.setPlayers(player, nullptr, nullptr, 1);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.shownFrame() != nullptr; }));

    const double aspect = double(movie.width) / movie.height;
    const QSize movieSize(movie.width, movie.height);
    QImage shot = grabbed(view);
    ASSERT_EQ(shot.size(), QSize(1200, 900));
    EXPECT_EQ(TestMovies::frameIndexInPicture(pictureIn(shot, aspect, movieSize)), 10);
    for (QPoint bar : {QPoint(600, 50), QPoint(10, 105), QPoint(600, 850), QPoint(1190, 895)}) {
        EXPECT_EQ(shot.pixelColor(bar), QColor(Qt::black)) << bar.x() << "," << bar.y();
    }
    // Inside the picture, away from the code and the digits: the movie's dark grey.
    const QColor background = shot.pixelColor(100, 700);
    EXPECT_NEAR(background.red(), 0x40, 12);
    EXPECT_NEAR(background.green(), 0x40, 12);

    // A seek while paused shows up without anything but the display tick.
    ASSERT_TRUE(seekAndWait(player, movie.frameTime(37)));
    EXPECT_TRUE(waitUntil([&] {
        return TestMovies::frameIndexInPicture(pictureIn(grabbed(view), aspect, movieSize)) == 37;
    }));

    // Resizing keeps the picture whole: 1000 × 400 leaves 711 × 400 between bars of 144.
    view.resize(1000, 400);
    shot = grabbed(view);
    EXPECT_EQ(TestMovies::frameIndexInPicture(pictureIn(shot, aspect, movieSize)), 37);
    EXPECT_EQ(shot.pixelColor(140, 200), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(860, 200), QColor(Qt::black));
    EXPECT_NE(shot.pixelColor(150, 390), QColor(Qt::black));
}

// The player renders the frame at the picture's size in device pixels and the view draws it pixel
// for pixel: at two window sizes the shown frame has exactly the fitted size, carries the frame's
// bar code, and the shot holds the very same pixels. Right after a resize the frame of the old
// size is drawn scaled (never black) until the new one replaces it; a seek then lands at the new
// size.
TEST(VideoSurfaceView, ShowsFramesRenderedAtThePicturesSizeOnScreenPixelForPixel) {
    const TestMovies::Kind kind = TestMovies::Kind::h264Mov25;
    const TestMovies::Description movie = TestMovies::description(kind);
    FFmpegMoviePlayer player;
    ASSERT_TRUE(loadedOnFrame(player, kind, 10));

    VideoSurfaceView view;
    view.resize(1100, 700);
    view.setPlayers(player, nullptr, nullptr, 1);
    view.show();
    const double aspect = double(movie.width) / movie.height;
    const QSize movieSize(movie.width, movie.height);
    const auto shownAtFittedSize = [&] {
        const auto frame = view.shownFrame();
        return frame && frame->image.size() == fittedPictureSize(aspect, view.pictureBounds());
    };
    const auto barCodeOfShownFrame = [&] {
        return TestMovies::frameIndexInPicture(view.shownFrame()->image.scaled(
            movieSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    };
    struct Size {
        QSize window;
        QSize picture;
        QPoint corner;
    };
    const Size sizes[] = {{{1100, 700}, {1100, 619}, {0, 40}}, {{640, 480}, {640, 360}, {0, 60}}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(size.window.width());
        view.resize(size.window);
        // Until the frame of this size comes, the one before is drawn scaled.
        EXPECT_EQ(TestMovies::frameIndexInPicture(pictureIn(grabbed(view), aspect, movieSize)), 10);
        EXPECT_EQ(view.pictureBounds(), size.window);
        ASSERT_TRUE(waitUntil(shownAtFittedSize));
        EXPECT_EQ(view.shownFrame()->image.size(), size.picture);
        EXPECT_EQ(barCodeOfShownFrame(), 10);
        view.repaint();
        const QImage shot = grabbed(view);
        EXPECT_EQ(shot.copy(QRect(size.corner, size.picture)),
                  view.shownFrame()->image.convertToFormat(QImage::Format_RGB32));
        EXPECT_EQ(shot.pixelColor(size.corner.x() + 5, size.corner.y() - 1), QColor(Qt::black));
    }

    ASSERT_TRUE(seekAndWait(player, movie.frameTime(37)));
    ASSERT_TRUE(waitUntil([&] { return shownAtFittedSize() && barCodeOfShownFrame() == 37; }));
}

// Every player the view holds learns the view's device-pixel size, again at every resize.
TEST(VideoSurfaceView, HandsEveryPlayerItHoldsThePicturesBounds) {
    FakeMoviePlayer active;
    FakeMoviePlayer standby;
    FakeMoviePlayer compare;
    VideoSurfaceView view;
    view.resize(320, 180);
    view.setPlayers(active, &standby, &compare, 1);
    view.show();
    for (FakeMoviePlayer* player : {&active, &standby, &compare}) {
        EXPECT_EQ(player->pictureBounds(), QSize(320, 180));
    }
    view.resize(800, 450);
    ASSERT_TRUE(waitUntil([&] { return compare.pictureBounds() == QSize(800, 450); }));
    for (FakeMoviePlayer* player : {&active, &standby}) {
        EXPECT_EQ(player->pictureBounds(), QSize(800, 450));
    }
    // A player bound later learns the size at once.
    FakeMoviePlayer later;
    view.setPlayers(later, &standby, nullptr, 2);
    EXPECT_EQ(later.pictureBounds(), QSize(800, 450));
}

// The tick asks for the frame one refresh ahead; while that stays the frame drawn, the view
// is not painted again, and a new frame is painted once.
TEST(VideoSurfaceView, RepaintsOnlyWhenThePlayerHasAnotherFrame) {
    uint64_t now = 5'000'000'000;
    AskedTimesPlayer player([&] { return now; });
    const auto red = solidFrame(Qt::red);
    player.setFrame(red);

    VideoSurfaceView view([&] { return now; });
    PaintCounter paints(view);
    view.resize(320, 240);
    view.setPlayers(player, nullptr, nullptr, 1);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return paints.count > 0; }));
    EXPECT_EQ(view.shownFrame(), red);
    EXPECT_EQ(player.askedHostTimes.back(),
              now + static_cast<uint64_t>(view.refreshPeriod().count()));
    // Showing a window may paint it more than once; let that settle over a few ticks.
    size_t asked = player.askedHostTimes.size();
    ASSERT_TRUE(waitUntil([&] { return player.askedHostTimes.size() >= asked + 3; }));

    // Several ticks with the same frame: no paint.
    paints.count = 0;
    asked = player.askedHostTimes.size();
    ASSERT_TRUE(waitUntil([&] { return player.askedHostTimes.size() >= asked + 5; }));
    EXPECT_EQ(paints.count, 0);

    const auto blue = solidFrame(Qt::blue);
    player.setFrame(blue);
    ASSERT_TRUE(waitUntil([&] { return paints.count > 0; }));
    EXPECT_EQ(view.shownFrame(), blue);
    const size_t askedAfterBlue = player.askedHostTimes.size();
    ASSERT_TRUE(waitUntil([&] { return player.askedHostTimes.size() >= askedAfterBlue + 5; }));
    EXPECT_EQ(paints.count, 1);
    EXPECT_EQ(grabbed(view).pixelColor(160, 120), QColor(Qt::blue));

    // No player frame at all: black.
    player.setFrame(nullptr);
    ASSERT_TRUE(waitUntil([&] { return view.shownFrame() == nullptr; }));
    EXPECT_EQ(grabbed(view).pixelColor(160, 120), QColor(Qt::black));
}

// The engine's players as the main window hands them over: the cut to the pre-rolled standby
// player shows its frame at once and binds no slot to another player.
TEST(VideoSurfaceView, FollowsTheEnginesRolesWithoutRebindingAtACut) {
    std::vector<FakeMoviePlayer*> players;
    VideoPlayerEngine engine([&] {
        auto player = std::make_unique<FakeMoviePlayer>();
        players.push_back(player.get());
        return player;
    });
    const auto ready = [](MoviePlayer* player) {
        static_cast<FakeMoviePlayer*>(player)->finishLoading(
            {{0, MoviePlayer::Track::MediaType::video, true}}, MediaTime(125, 25));
    };
    const QUuid slotA = QUuid::createUuid();
    const QUuid slotB = QUuid::createUuid();
    engine.activate(slotA, QStringLiteral("/movies/a.mov"), FrameRate::fps25());
    ready(&engine.player());
    engine.prepareStandby(slotB, QStringLiteral("/movies/b.mov"), MediaTime::zero(),
                          FrameRate::fps25());
    ASSERT_NE(engine.standbyPlayer(), nullptr);
    ready(engine.standbyPlayer());
    MoviePlayer* playerA = &engine.player();
    MoviePlayer* playerB = engine.standbyPlayer();
    const auto red = solidFrame(Qt::red);
    const auto blue = solidFrame(Qt::blue);
    static_cast<FakeMoviePlayer*>(playerA)->setFrame(red);
    static_cast<FakeMoviePlayer*>(playerB)->setFrame(blue);

    VideoSurfaceView view;
    view.resize(320, 180);
    view.followEngine(&engine);
    EXPECT_EQ(view.binding().shownPlayer(), playerA);
    EXPECT_EQ(view.shownFrame(), red);
    EXPECT_EQ(view.surfaceGeneration(), engine.surfaceGeneration());
    const uint64_t changes = view.binding().playerChangeCount();

    ASSERT_TRUE(engine.activate(slotB, QStringLiteral("/movies/b.mov"), FrameRate::fps25()));
    ASSERT_EQ(&engine.player(), playerB);
    EXPECT_EQ(view.surfaceGeneration(), engine.surfaceGeneration());
    EXPECT_EQ(view.binding().shownPlayer(), playerB);
    EXPECT_EQ(view.binding().playerChangeCount(), changes);
    EXPECT_EQ(view.shownFrame(), blue);
    EXPECT_EQ(grabbed(view).pixelColor(160, 90), QColor(Qt::blue));
}
