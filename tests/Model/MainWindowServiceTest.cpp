/*
 * Checks how the main window's service sizes the window, keeps it on top, enters and leaves full
 * screen, picks the picture-off animation, and reports errors and the log file. The tests named
 * "Alone" build the service by itself and hand it state through links; the others build a whole
 * model through a harness and reach the service with mainWindow(). Both kinds attach a scripted
 * window that records the sizes, levels and full-screen toggles it is given, and the expectations
 * read those records. Stored settings are written before the model or service is made, and where
 * the window itself reports something, later turns of the event loop must run before the result is
 * read.
 */
#include "Model/AppModel.h"

#include "Diagnostics/DiagnosticsLogger.h"
#include "Model/AppModelMovieFiles.h"
#include "Model/AppModelTestSupport.h"
#include "Model/AppSettingsStore.h"
#include "Model/MainWindowService.h"
#include "Model/OrsanWindowController.h"
#include "Model/ServiceGround.h"
#include "Timeline/TimelineTestSupport.h"
#include "support/EventLoopWaiting.h"
#include "support/ScriptedHostWindow.h"
#include "support/ScriptedMotionPreference.h"
#include "support/TestMovies.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;
using namespace AppModelMovieFiles;

namespace {

// The controller acts on the window's notifications a turn of the event loop later.
// A version whose picture has the size.
PictureVersion pictureOfSize(const QString& name, int64_t width, int64_t height) {
    // The frame rate and length are only filler here; the tests that use this picture read nothing
    // but its width and height.
    MediaInfo info = TimelineTestSupport::mediaInfo(FrameRate::fps25(), MediaTime(600 * 60, 600));
    info.width = width;
    info.height = height;
    return TimelineTestSupport::version(name, info);
}

// The stored remembered size, when both keys hold a real number.
std::optional<QSizeF> rememberedSize(Harness& h) {
    const auto width = h.defaults.value("LastWindowContentWidth");
    const auto height = h.defaults.value("LastWindowContentHeight");
    // Only doubles count, so a key stored as an integer gives no size here, just like a missing
    // key. The tests use this for sizes the service wrote itself.
    if (!width || !height || !std::holds_alternative<double>(width->variant()) ||
        !std::holds_alternative<double>(height->variant())) {
        return std::nullopt;
    }
    return QSizeF(std::get<double>(width->variant()), std::get<double>(height->variant()));
}

// The main window's service alone: real defaults in a temporary folder, a reduce-motion wish the
// test sets, and the timeline, picture information and surface state the test holds in place
// of the services that keep them.
struct MainWindowAlone : ServiceGround {
    // The service is given this object and the ones below by reference or through a captured this,
    // so the fixture must outlive the service. Each test declares the fixture first and the
    // service second, which destroys them in the right order.
    ScriptedMotionPreference motion;
    QStringList revealedPaths;
    // Assigning to these three members notifies nobody. The service sees the new state when it
    // next asks through its links, so a test changes a member and then calls the service method it
    // wants to check.
    VideoTimeline timeline;
    std::optional<MediaInfo> mediaInfo;
    VideoSurfaceState surface = VideoSurfaceState::noVideo();

    // Makes the service and then joins it to the state above. The service has to be linked before
    // a test uses it, so both steps are kept together here.
    std::unique_ptr<MainWindowService> make() {
        auto service = std::make_unique<MainWindowService>(
            store, motion, ModelLog(logger),
            [this](const QString& path) { revealedPaths << path; });
        // The return types are spelled out as references. Without them each lambda would return a
        // copy of the member instead of the member itself.
        service->setLinks({[this]() -> const VideoTimeline& { return timeline; },
                           [this]() -> const std::optional<MediaInfo>& { return mediaInfo; },
                           [this]() -> const VideoSurfaceState& { return surface; }});
        return service;
    }
};

} // namespace

// Alone: the window is fitted when the first slot's picture changes, and only then; an
// emptied timeline leaves it as it is, and a forgotten sizing fits the same picture again.
TEST(MainWindowServiceTest, AloneTheWindowFollowsOnlyAChangeOfTheFirstPicture) {
    using namespace TimelineTestSupport;
    MainWindowAlone a;
    // With "actual" the content size equals the picture's pixel size, so the expected sizes below
    // are the pictures' own numbers.
    ASSERT_TRUE(a.defaults.set("DefaultWindowSize", "actual"));
    const std::unique_ptr<MainWindowService> service = a.make();
    ScriptedHostWindow window;
    // The limit is far above every picture used here, so no fit is cut down and each recorded size
    // shows the picture's size unchanged.
    window.setMaximumContentSize(QSizeF(3000, 2000));
    service->attachWindow(window);
    // Attaching with an empty timeline sets no size, so every size recorded later comes from the
    // explicit calls below.
    EXPECT_TRUE(window.contentSizesSet().empty());

    a.timeline = timeline({slot("01:00:00:00", {pictureOfSize("first", 1280, 720)})});
    service->applyWindowSizingIfFirstItemChanged();
    // The second call sees the same first picture and must add nothing, so exactly one size is
    // expected.
    service->applyWindowSizingIfFirstItemChanged();
    EXPECT_EQ(window.contentSizesSet(), std::vector<QSizeF>{QSizeF(1280, 720)});

    // Another slot below the first changes nothing; another first picture fits again.
    a.timeline.items.push_back(slot("02:00:00:00", {pictureOfSize("second", 640, 360)}));
    service->applyWindowSizingIfFirstItemChanged();
    EXPECT_EQ(window.contentSizesSet().size(), 1u);
    std::swap(a.timeline.items.front(), a.timeline.items.back());
    // After the swap the 640 × 360 picture is first, which makes this the second recorded size.
    service->applyWindowSizingIfFirstItemChanged();
    EXPECT_EQ(window.contentSizesSet().back(), QSizeF(640, 360));

    a.timeline = VideoTimeline{};
    service->applyWindowSizingIfFirstItemChanged();
    // Still two sizes: the empty timeline was looked at but gave no picture to fit.
    EXPECT_EQ(window.contentSizesSet().size(), 2u);
    a.timeline = timeline({slot("01:00:00:00", {pictureOfSize("first", 1280, 720)})});
    service->applyWindowSizingIfFirstItemChanged();
    EXPECT_EQ(window.contentSizesSet().size(), 3u);
    // The timeline stays untouched between the third and the fourth size, so only the forgotten
    // sizing can explain the extra fit.
    service->forgetWindowSizing();
    service->applyWindowSizingIfFirstItemChanged();
    EXPECT_EQ(window.contentSizesSet().size(), 4u);
}

// Alone: the animation played follows the surface the picture area shows, the desktop's
// wish once followed, and the stored choice.
TEST(MainWindowServiceTest, AloneThePictureOffAnimationFollowsTheSurfaceAndTheMotionWish) {
    MainWindowAlone a;
    const std::unique_ptr<MainWindowService> service = a.make();
    service->followReducedMotion();
    struct Case {
        VideoSurfaceState surface;
        PictureOffAnimationStyle effective;
    };
    // Only the two states with a moving picture on screen, ready and variable frame rate, give the
    // crt animation. The stored choice is still the default and no reduced motion is wished for,
    // so the surface alone decides each row.
    const std::vector<Case> cases{
        {VideoSurfaceState::noVideo(), PictureOffAnimationStyle::instant},
        {VideoSurfaceState::loading(), PictureOffAnimationStyle::instant},
        {VideoSurfaceState::gap(), PictureOffAnimationStyle::instant},
        {VideoSurfaceState::unsupported(std::nullopt), PictureOffAnimationStyle::instant},
        {VideoSurfaceState::ready(), PictureOffAnimationStyle::crt},
        {VideoSurfaceState::variableFrameRate(), PictureOffAnimationStyle::crt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.surface.kind));
        a.surface = c.surface;
        EXPECT_EQ(service->effectivePictureOffAnimationStyle(), c.effective);
    }

    // From here on the surface stays ready, so a change of the result can come only from the
    // motion wish or from the chosen style.
    a.surface = VideoSurfaceState::ready();
    QSignalSpy wishes(service.get(), &MainWindowService::prefersReducedMotionChanged);
    a.motion.set(true);
    EXPECT_TRUE(service->prefersReducedMotion());
    EXPECT_EQ(service->effectivePictureOffAnimationStyle(), PictureOffAnimationStyle::instant);
    a.motion.set(false);
    EXPECT_EQ(service->effectivePictureOffAnimationStyle(), PictureOffAnimationStyle::crt);
    // One signal for the wish turning on and one for it turning off.
    EXPECT_EQ(wishes.count(), 2);
    // The wish is off and a picture is showing, so the stored choice alone makes the result
    // instant. The choice is stored by name as text.
    service->setPictureOffAnimationStyle(PictureOffAnimationStyle::instant);
    EXPECT_EQ(service->effectivePictureOffAnimationStyle(), PictureOffAnimationStyle::instant);
    EXPECT_EQ(a.defaults.stringValue("PictureOffAnimation"), "instant");
}

// Alone: errors are published until dismissed; the log is revealed only once its file
// exists.
TEST(MainWindowServiceTest, AloneErrorsArePublishedAndTheLogIsRevealedOnlyWhenItExists) {
    MainWindowAlone a;
    const std::unique_ptr<MainWindowService> service = a.make();
    QSignalSpy errors(service.get(), &MainWindowService::errorMessageChanged);

    // No file has been written yet, so the request ends in an error message and no path reaches
    // the reveal callback.
    service->revealDiagnosticsLog();
    EXPECT_EQ(service->errorMessage(), MainWindowService::diagnosticsLogMissingMessage);
    EXPECT_TRUE(a.revealedPaths.isEmpty());
    service->clearErrorMessage();
    EXPECT_EQ(service->errorMessage(), std::nullopt);

    {
        // The braces close the file before the reveal, so the line is on disk and the file exists
        // when the service looks for it.
        QFile file(a.logger.logFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("2024-01-01T00:00:00.000Z  earlier line\n");
    }
    service->revealDiagnosticsLog();
    EXPECT_EQ(a.revealedPaths, QStringList{a.logger.logFilePath()});
    EXPECT_EQ(service->errorMessage(), std::nullopt);

    service->showError(QStringLiteral("Disk full"));
    EXPECT_EQ(service->errorMessage(), QStringLiteral("Disk full"));
    // Three changes: the missing-log message, its dismissal, and "Disk full". The successful
    // reveal in between adds none, because there was no message to take away.
    EXPECT_EQ(errors.count(), 3);
}

// Ends a live resize with each reported size and reads back what was stored. Both sides must be
// above zero for either to be written: 0 × 300 must not leave a lone height of 300 behind.
TEST(MainWindowServiceTest, AReportedContentSizeIsRememberedOnlyWhenBothSidesAreAboveZero) {
    struct Case {
        QSizeF reported;
        std::optional<QSizeF> remembered;
    };
    const std::vector<Case> cases{
        {{800, 450}, QSizeF(800, 450)}, {{1024.5, 576.25}, QSizeF(1024.5, 576.25)},
        {{0, 300}, std::nullopt},       {{300, 0}, std::nullopt},
        {{-1, 300}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reported.width() << "x" << c.reported.height());
        // Every case gets fresh settings, so a size remembered by an earlier row cannot satisfy a
        // later one.
        Harness h;
        AppModel& model = h.make();
        ScriptedHostWindow window;
        model.mainWindow().attachWindow(window);

        window.endLiveResize(c.reported);
        // The resize is handled on a later turn of the event loop. Without this wait the rows that
        // expect nothing would pass before the service had done any work.
        runLaterTurns();

        EXPECT_EQ(rememberedSize(h), c.remembered);
        if (!c.remembered) {
            // Neither side is written.
            EXPECT_FALSE(h.defaults.contains("LastWindowContentWidth"));
            EXPECT_FALSE(h.defaults.contains("LastWindowContentHeight"));
        }
    }

    // A size without area leaves the remembered one as it was.
    Harness h;
    // With 640 × 360 already stored, a report of 0 × 300 must neither replace the height nor clear
    // the pair.
    ASSERT_TRUE(h.defaults.set("LastWindowContentWidth", 640.0));
    ASSERT_TRUE(h.defaults.set("LastWindowContentHeight", 360.0));
    AppModel& model = h.make();
    ScriptedHostWindow window;
    model.mainWindow().attachWindow(window);
    window.endLiveResize(QSizeF(0, 300));
    runLaterTurns();
    EXPECT_EQ(rememberedSize(h), QSizeF(640, 360));
}

// Stores a width and height, attaches a window and looks at the size it is given. A missing, zero
// or negative side means no restore at all, and a size that is too large is cut to the screen.
TEST(MainWindowServiceTest, RememberLastRestoresTheStoredSizeOnlyWhenBothAreAboveZero) {
    struct Case {
        // An empty width or height means the key is never stored, which is a different case from a
        // stored zero.
        std::optional<UserDefaults::Value> width;
        std::optional<UserDefaults::Value> height;
        std::optional<QSizeF> restored;
    };
    // In the last row each side is limited on its own: 5000 × 3000 becomes 1512 × 949. Keeping the
    // proportions would have given a height of about 907 instead.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, std::nullopt},
        {0.0, 0.0, std::nullopt},
        {0.0, 700.0, std::nullopt},
        {800.0, 0.0, std::nullopt},
        {-5.0, 600.0, std::nullopt},
        {800.0, std::nullopt, std::nullopt},
        {1024.0, 576.0, QSizeF(1024, 576)},
        // Numbers written by hand as integers count as well.
        {800, 600, QSizeF(800, 600)},
        // No larger than the screen allows (the scripted screen: 1512 × 949).
        {5000.0, 3000.0, QSizeF(1512, 949)},
    };
    // The loop variable must stay a reference: the row number is worked out from its address
    // inside the vector, and a copy would make that subtraction meaningless.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << &c - cases.data());
        Harness h;
        // rememberLast is also what applies without a stored choice.
        if ((&c - cases.data()) % 2 == 0) {
            // Even rows store the policy and odd rows leave it out. The rows that restore a size
            // are 6, 7 and 8, so both ways are covered by a successful restore.
            ASSERT_TRUE(h.defaults.set("DefaultWindowSize", "rememberLast"));
        }
        if (c.width) {
            ASSERT_TRUE(h.defaults.set("LastWindowContentWidth", *c.width));
        }
        if (c.height) {
            ASSERT_TRUE(h.defaults.set("LastWindowContentHeight", *c.height));
        }
        AppModel& model = h.make();
        model.start();
        // The starting size differs from every size that could be restored, so a window that was
        // left alone can be told from one that was resized.
        ScriptedHostWindow window(QSizeF(1100, 700));

        model.mainWindow().attachWindow(window);
        runLaterTurns();

        if (c.restored) {
            EXPECT_EQ(window.contentSizesSet(), std::vector<QSizeF>{*c.restored});
        } else {
            // The window keeps the size it was made with.
            EXPECT_TRUE(window.contentSizesSet().empty());
            EXPECT_EQ(window.contentSize(), QSizeF(1100, 700));
        }
        EXPECT_EQ(window.fullScreenToggles(), 0);
        // A restored size is not written back.
        EXPECT_EQ(h.defaults.value("LastWindowContentWidth"), c.width);
        // In the last row the keys must still read 5000 and 3000 although the window got 1512 ×
        // 949, so a larger screen could use the full size later.
        EXPECT_EQ(h.defaults.value("LastWindowContentHeight"), c.height);

        // Choosing the policy again later restores nothing.
        model.mainWindow().applyDefaultWindowSize();
        // The count is the same as before the call: one where the attach restored a size,
        // otherwise none.
        EXPECT_EQ(window.contentSizesSet().size(), c.restored ? 1u : 0u);
    }
}

// Attaches one window twice. The first attach applies the stored level and fits the known picture
// at once; the second must not set a level or size again, nor register for the window's
// notifications a second time.
TEST(MainWindowServiceTest, AttachingTakesTheStoredLevelAndTheSameWindowAgainChangesNothing) {
    Harness h;
    ASSERT_TRUE(h.defaults.set("AlwaysOnTop", true));
    ASSERT_TRUE(h.defaults.set("DefaultWindowSize", "actual"));
    AppModel& model = h.make();
    publishTimeline(model, TimelineTestSupport::timeline({TimelineTestSupport::slot(
                               "01:00:00:00", {pictureOfSize("reel", 1280, 720)})}));
    ScriptedHostWindow window;

    model.mainWindow().attachWindow(window);
    EXPECT_EQ(model.mainWindow().windowController().window(), &window);
    EXPECT_EQ(window.level(), HostWindow::Level::floating);
    EXPECT_EQ(window.contentSizesSet(), std::vector<QSizeF>{QSizeF(1280, 720)});
    // The number of level changes is noted rather than assumed, since only its staying the same
    // across the second attach matters.
    const size_t levelsSet = window.levelsSet().size();

    model.mainWindow().attachWindow(window);
    runLaterTurns();
    EXPECT_EQ(window.levelsSet().size(), levelsSet);
    EXPECT_EQ(window.contentSizesSet().size(), 1u);
    // A second registration would make every finished resize and every exit from full screen reach
    // the controller twice.
    EXPECT_EQ(window.liveResizeRegistrations(), 1);
    EXPECT_EQ(window.fullScreenExitRegistrations(), 1);
}

// Launch with "half" and nothing on the timeline: the window is sized once the first picture is
// known, and again only when another picture becomes the first.
TEST(MainWindowServiceTest, TheFirstMovieSizesTheWindowOnceItsInspectionFinishes) {
    Harness h;
    ASSERT_TRUE(h.defaults.set("DefaultWindowSize", "half"));
    ASSERT_TRUE(h.defaults.set("AlwaysOnTop", true));
    AppModel& model = h.make();
    model.start();
    ScriptedHostWindow window;

    model.mainWindow().attachWindow(window);
    EXPECT_EQ(window.level(), HostWindow::Level::floating);
    // The policy is known but there is no picture to halve, so attaching sets the level only.
    EXPECT_TRUE(window.contentSizesSet().empty());

    // 64 × 64 pixels: half is 32 × 32.
    const QString movie = movieNamed(h.dir, TestMovies::Kind::nineFrames, "first.mov");
    model.movieIntake().openVideos({movie}, AppLanguage::english);
    // The movie is still being inspected, so its pixel size is not known and no fit can happen
    // yet.
    EXPECT_TRUE(window.contentSizesSet().empty());
    // Waiting for the inspection alone is not enough; the background work is finished as well
    // before the window is checked.
    ASSERT_TRUE(waitUntil([&] { return !model.movieIntake().isInspectingMedia(); }));
    finishBackgroundWork();
    EXPECT_EQ(window.contentSizesSet(), std::vector<QSizeF>{QSizeF(32, 32)});
    // The fit is remembered.
    EXPECT_EQ(rememberedSize(h), QSizeF(32, 32));

    // Edits that leave the first picture as it was never move the window.
    const QUuid first = model.timelineEditor().timeline().items.front().id;
    model.timelineEditor().setStartTimecode("02:00:00:00", first);
    model.timelineEditor().setSlotName(QStringLiteral("Reel 1"), first);
    // A new start timecode and a new name change the first slot but not its picture, so the count
    // stays at one.
    EXPECT_EQ(window.contentSizesSet().size(), 1u);

    // Another slot that moves to the top sizes the window for its picture.
    AppModelTestAccess::appendVideos(
        model, {movieNamed(h.dir, TestMovies::Kind::nineFrames, "second.mov")});
    ASSERT_TRUE(waitUntil([&] { return !model.movieIntake().isInspectingMedia(); }));
    finishBackgroundWork();
    ASSERT_EQ(model.timelineEditor().timeline().items.size(), 2u);
    // The second movie was added below the first, so even its finished inspection leaves the
    // window alone.
    EXPECT_EQ(window.contentSizesSet().size(), 1u);
    // Moves the slot at index 1 to the top. Both movies are made from the same kind of 64 × 64
    // test movie, so the extra fit shows that a different picture counts as a change even when its
    // size is equal.
    model.timelineEditor().moveSlots({1}, 0);
    EXPECT_EQ(window.contentSizesSet().size(), 2u);

    // An emptied timeline leaves the window; its next first picture sizes it again.
    model.timelineEditor().clearTimeline();
    EXPECT_EQ(window.contentSizesSet().size(), 2u);
    model.movieIntake().openVideos({movie}, AppLanguage::english);
    ASSERT_TRUE(waitUntil([&] { return !model.movieIntake().isInspectingMedia(); }));
    finishBackgroundWork();
    EXPECT_EQ(window.contentSizesSet().size(), 3u);
}

// Picks sizes as the menu does and checks which picture they are taken from: the first slot's when
// its size is known, otherwise the focused slot's, and with neither the request does nothing.
TEST(MainWindowServiceTest, SizesFromTheMenuFollowTheFirstSlotsPictureElseTheFocusedOnes) {
    using namespace TimelineTestSupport;
    Harness h;
    AppModel& model = h.make();
    ScriptedHostWindow window;
    window.setMaximumContentSize(QSizeF(3000, 2000));
    model.mainWindow().attachWindow(window);

    // Nothing known: nothing happens.
    model.mainWindow().setVideoSize(VideoWindowScale::actual);
    EXPECT_TRUE(window.contentSizesSet().empty());

    // The first slot is not inspected yet, another slot is focused: its picture sizes.
    const VideoTimeline firstUninspected =
        timeline({slot("01:00:00:00", {version("uninspected")}),
                  slot("02:00:00:00", {pictureOfSize("focused", 1280, 720)})});
    // The first slot has no media information, which forces the fall back to the focused slot.
    publishTimeline(model, firstUninspected);
    // The DAW's playhead entered the second slot.
    model.timelineEditor().noteActiveSlotChanged(firstUninspected.items[1].id);
    // Makes sure the focus really moved to the second slot; otherwise the size below would say
    // nothing about the fall back.
    ASSERT_EQ(model.timelineEditor().mediaInfo(), firstUninspected.items[1].versions[0].mediaInfo);
    model.mainWindow().setVideoSize(VideoWindowScale::half);
    // Half of the focused 1280 × 720 picture.
    EXPECT_EQ(window.contentSizesSet(), std::vector<QSizeF>{QSizeF(640, 360)});

    // The first slot's picture wins, enabled or not.
    publishTimeline(model,
                    timeline({slot("01:00:00:00", {pictureOfSize("first", 1920, 1080)}, false),
                              slot("02:00:00:00", {pictureOfSize("focused", 1280, 720)})}));
    model.mainWindow().setVideoSize(VideoWindowScale::quarter);
    // A quarter of 1920 × 1080 is 480 × 270. Had the focused picture been used, the result would
    // be 320 × 180. The first slot is disabled here and still wins.
    EXPECT_EQ(window.contentSizesSet().back(), QSizeF(480, 270));
}

// Asks for two fits while the window is in full screen. Neither may set or remember a size until
// the window has left it, and then only the last request counts.
TEST(MainWindowServiceTest, AFitAskedForInFullScreenHappensOnceAfterLeavingIt) {
    using namespace TimelineTestSupport;
    Harness h;
    ASSERT_TRUE(h.defaults.set("DefaultWindowSize", "half"));
    AppModel& model = h.make();
    publishTimeline(model, timeline({slot("01:00:00:00", {pictureOfSize("reel", 1920, 1080)})}));
    ScriptedHostWindow window;
    // The window is put in full screen by the test itself, which does not count as a toggle, so
    // the toggles below are all requests from the service.
    window.enterFullScreen();

    // The policy's fit and then the menu's: the window is asked to leave full screen.
    model.mainWindow().attachWindow(window);
    model.mainWindow().setVideoSize(VideoWindowScale::quarter);
    // One toggle for each request, because the scripted window has not finished leaving when the
    // second one comes.
    EXPECT_EQ(window.fullScreenToggles(), 2);
    EXPECT_TRUE(window.contentSizesSet().empty());
    EXPECT_EQ(rememberedSize(h), std::nullopt);

    // The window reports that it has left, and the waiting fit is carried out a later turn of the
    // event loop. The policy's half would have been 960 × 540; only the menu's quarter, 480 × 270,
    // is set.
    window.finishLeavingFullScreen();
    runLaterTurns();
    // Once, with the last request.
    EXPECT_EQ(window.contentSizesSet(), std::vector<QSizeF>{QSizeF(480, 270)});
    EXPECT_EQ(rememberedSize(h), QSizeF(480, 270));
}

// The "fullScreen" policy works through a toggle, so applying it to a window already in full
// screen would take the window out of it. The state has to be checked before the toggle is sent.
TEST(MainWindowServiceTest, FullScreenIsEnteredOnlyWhenTheWindowIsNotInIt) {
    Harness h;
    ASSERT_TRUE(h.defaults.set("DefaultWindowSize", "fullScreen"));
    AppModel& model = h.make();
    // Without a window nothing happens.
    model.mainWindow().applyDefaultWindowSize();

    ScriptedHostWindow window;
    model.mainWindow().attachWindow(window);
    EXPECT_TRUE(window.isFullScreen());
    EXPECT_EQ(window.fullScreenToggles(), 1);
    model.mainWindow().applyDefaultWindowSize();
    // Applying the policy again sends no second toggle.
    EXPECT_EQ(window.fullScreenToggles(), 1);

    Harness other;
    ASSERT_TRUE(other.defaults.set("DefaultWindowSize", "fullScreen"));
    AppModel& otherModel = other.make();
    ScriptedHostWindow fullScreenWindow;
    // This window is in full screen before it is attached, so the attach must send no toggle at
    // all.
    fullScreenWindow.enterFullScreen();
    otherModel.mainWindow().attachWindow(fullScreenWindow);
    EXPECT_EQ(fullScreenWindow.fullScreenToggles(), 0);
    EXPECT_TRUE(fullScreenWindow.contentSizesSet().empty());
}

// Full screen is entered and left on request whatever the default size, with or without a
// picture; leaving asks a window in full screen only, once, and nothing happens without a window.
TEST(MainWindowServiceTest, FullScreenIsEnteredAndLeftOnRequestWithoutAPicture) {
    Harness h;
    ASSERT_TRUE(h.defaults.set("DefaultWindowSize", "fullScreen"));
    AppModel& model = h.make();
    MainWindowService& service = model.mainWindow();
    // Neither call has a window to act on; both must return without effect, and the service
    // reports that it is not in full screen.
    service.toggleFullScreen();
    service.leaveFullScreen();
    EXPECT_FALSE(service.isFullScreen());

    ScriptedHostWindow window;
    service.attachWindow(window);
    ASSERT_TRUE(service.isFullScreen());
    service.leaveFullScreen();
    // The first toggle came from the policy when the window was attached, the second from the
    // request to leave.
    EXPECT_EQ(window.fullScreenToggles(), 2);
    window.finishLeavingFullScreen();
    EXPECT_FALSE(service.isFullScreen());
    service.leaveFullScreen();
    // The window has already left, so asking again must not toggle, which would bring it back into
    // full screen.
    EXPECT_EQ(window.fullScreenToggles(), 2);

    service.toggleFullScreen();
    EXPECT_TRUE(service.isFullScreen());
    service.toggleFullScreen();
    window.finishLeavingFullScreen();
    EXPECT_FALSE(service.isFullScreen());
    // Four in all: entered by the policy, left, entered by request and left again.
    EXPECT_EQ(window.fullScreenToggles(), 4);
    // Leaving full screen fits nothing: there is no picture to fit.
    runLaterTurns();
    EXPECT_TRUE(window.contentSizesSet().empty());
}

// Follows the wish from the setter to the signal, the stored setting and the window's level, first
// before a window exists, then with one attached, and at last in a second model made from the same
// settings.
TEST(MainWindowServiceTest, AlwaysOnTopIsPublishedStoredAndGivenToTheWindow) {
    Harness h;
    {
        // The inner block ends the window, the spy and the model reference before the model itself
        // is destroyed below.
        AppModel& model = h.make();
        QSignalSpy changes(&model.mainWindow(), &MainWindowService::alwaysOnTopChanged);
        // Before the window exists the wish waits for it.
        model.mainWindow().setAlwaysOnTop(true);
        EXPECT_TRUE(model.mainWindow().alwaysOnTop());
        EXPECT_EQ(h.defaults.boolValue("AlwaysOnTop"), true);
        ScriptedHostWindow window;
        model.mainWindow().attachWindow(window);
        EXPECT_EQ(window.level(), HostWindow::Level::floating);

        model.mainWindow().setAlwaysOnTop(false);
        EXPECT_EQ(window.level(), HostWindow::Level::normal);
        EXPECT_EQ(h.defaults.boolValue("AlwaysOnTop"), false);
        model.mainWindow().setAlwaysOnTop(true);
        EXPECT_EQ(window.level(), HostWindow::Level::floating);
        // On, off and on again give three signals. The third one carries the new value, true, as
        // its first argument.
        ASSERT_EQ(changes.count(), 3);
        EXPECT_TRUE(changes.at(2).at(0).toBool());
    }
    // It survives a restart.
    h.model.reset();
    // The settings belong to the harness and outlive the first model, so the new model reads the
    // stored wish from them.
    AppModel& restarted = h.make();
    EXPECT_TRUE(restarted.mainWindow().alwaysOnTop());
    ScriptedHostWindow window;
    restarted.mainWindow().attachWindow(window);
    EXPECT_EQ(window.level(), HostWindow::Level::floating);
}

// Goes through the whole model: each display sent by the test moves the playhead, the surface
// state follows, and the animation is derived from it. Then the motion wish, the chosen style and
// a refused movie are tried in turn.
TEST(MainWindowServiceTest, ThePictureOffAnimationIsInstantWithReducedMotionOrWithoutAPicture) {
    Harness h;
    AppModel& model = h.make();
    model.start();
    ASSERT_EQ(model.mainWindow().pictureOffAnimationStyle(), PictureOffAnimationStyle::crt);
    // No video.
    EXPECT_EQ(model.mainWindow().effectivePictureOffAnimationStyle(),
              PictureOffAnimationStyle::instant);

    const QString movie = movieNamed(h.dir, TestMovies::Kind::nineFrames, "reel.mov");
    model.movieIntake().openVideos({movie}, AppLanguage::english);
    // Opening a movie shows the loading state straight away, before its inspection has finished,
    // and loading does not count as a picture.
    ASSERT_EQ(model.dawInput().videoSurfaceState(), VideoSurfaceState::loading());
    EXPECT_EQ(model.mainWindow().effectivePictureOffAnimationStyle(),
              PictureOffAnimationStyle::instant);
    ASSERT_TRUE(waitUntil([&] { return !model.movieIntake().isInspectingMedia(); }));
    finishBackgroundWork();

    // The surface kind is asserted before the animation, so a wrong playhead position is not
    // mistaken for a wrong animation.
    struct Case {
        const char* timecode;
        VideoSurfaceState::Kind kind;
        PictureOffAnimationStyle effective;
    };
    // The nine frames start at 01:00:00:00.
    const std::vector<Case> cases{
        {"01:00:00:03", VideoSurfaceState::Kind::ready, PictureOffAnimationStyle::crt},
        {"00:59:59:00", VideoSurfaceState::Kind::beforeStart, PictureOffAnimationStyle::instant},
        {"01:00:10:00", VideoSurfaceState::Kind::afterEnd, PictureOffAnimationStyle::instant},
    };
    uint64_t hostTime = 2000 * s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timecode);
        // Each display is accepted at a later host time than the one before it.
        h.accept(timeDisplay(c.timecode), hostTime += s);
        ASSERT_EQ(model.dawInput().videoSurfaceState().kind, c.kind);
        EXPECT_EQ(model.mainWindow().effectivePictureOffAnimationStyle(), c.effective);
    }

    // A picture on screen, but the desktop asks for reduced motion.
    h.accept(timeDisplay("01:00:00:04"), hostTime += s);
    ASSERT_EQ(model.dawInput().videoSurfaceState(), VideoSurfaceState::ready());
    h.motion.set(true);
    EXPECT_EQ(model.mainWindow().effectivePictureOffAnimationStyle(),
              PictureOffAnimationStyle::instant);
    // The wish is taken back so that the next check shows the effect of the chosen style alone.
    h.motion.set(false);
    EXPECT_EQ(model.mainWindow().effectivePictureOffAnimationStyle(),
              PictureOffAnimationStyle::crt);
    // Chosen.
    model.mainWindow().setPictureOffAnimationStyle(PictureOffAnimationStyle::instant);
    EXPECT_EQ(model.mainWindow().effectivePictureOffAnimationStyle(),
              PictureOffAnimationStyle::instant);
    // Back to crt, so that the instant result for the refused movie comes from the surface and not
    // from the choice.
    model.mainWindow().setPictureOffAnimationStyle(PictureOffAnimationStyle::crt);

    // A refused movie.
    model.dawInput().showUnsupportedVideo(QStringLiteral("Unsupported codec or media format"));
    ASSERT_EQ(model.dawInput().videoSurfaceState().kind, VideoSurfaceState::Kind::unsupported);
    EXPECT_EQ(model.mainWindow().effectivePictureOffAnimationStyle(),
              PictureOffAnimationStyle::instant);
}

// Such a movie has a surface state of its own instead of ready, and it must still get the crt
// animation. The playhead is placed inside the movie first, because outside it no picture would be
// showing.
TEST(MainWindowServiceTest, AVariableFrameRatePictureIsAPictureOnScreen) {
    Harness h;
    AppModel& model = h.make();
    model.start();
    model.movieIntake().openVideos(
        {movieNamed(h.dir, TestMovies::Kind::variableFrameRate, "vfr.mov")}, AppLanguage::english);
    ASSERT_TRUE(waitUntil([&] { return !model.movieIntake().isInspectingMedia(); }));
    finishBackgroundWork();
    h.accept(timeDisplay("01:00:00:02"), 2000 * s);
    ASSERT_EQ(model.dawInput().videoSurfaceState(), VideoSurfaceState::variableFrameRate());
    EXPECT_EQ(model.mainWindow().effectivePictureOffAnimationStyle(),
              PictureOffAnimationStyle::crt);
}

// Setting the style already in force must neither signal nor write; a real change does both and
// survives a new model.
TEST(MainWindowServiceTest, ThePictureOffAnimationIsStoredOnlyWhenItChanges) {
    Harness h;
    {
        AppModel& model = h.make();
        QSignalSpy changes(&model.mainWindow(),
                           &MainWindowService::pictureOffAnimationStyleChanged);
        // Counts every change to the settings, so a write under some other key would be noticed
        // too.
        QSignalSpy writes(&h.defaults, &UserDefaults::changed);

        model.mainWindow().setPictureOffAnimationStyle(PictureOffAnimationStyle::crt);
        EXPECT_EQ(changes.count(), 0);
        EXPECT_EQ(writes.count(), 0);
        // The key stays absent, so the default has not turned into a stored choice.
        EXPECT_FALSE(h.defaults.contains("PictureOffAnimation"));

        model.mainWindow().setPictureOffAnimationStyle(PictureOffAnimationStyle::instant);
        EXPECT_EQ(model.mainWindow().pictureOffAnimationStyle(), PictureOffAnimationStyle::instant);
        EXPECT_EQ(changes.count(), 1);
        EXPECT_EQ(h.defaults.stringValue("PictureOffAnimation"), "instant");
    }
    h.model.reset();
    AppModel& restarted = h.make();
    EXPECT_EQ(restarted.mainWindow().pictureOffAnimationStyle(), PictureOffAnimationStyle::instant);
    // The new model starts from the stored "instant", so choosing crt is now a real change and the
    // default's name is written out.
    restarted.mainWindow().setPictureOffAnimationStyle(PictureOffAnimationStyle::crt);
    EXPECT_EQ(h.defaults.stringValue("PictureOffAnimation"), "crt");
}

// With logging switched off the request cannot create the file, so the user is told what to do,
// nothing is revealed and no log line appears.
TEST(MainWindowServiceTest, RevealingTheLogBeforeLoggingWasEverOnSaysHowToMakeIt) {
    Harness h;
    // The logging switch lives in the harness's standard settings, not in the defaults used for
    // the window, and is set before the model is made.
    ASSERT_TRUE(h.standard.set("DebugLoggingEnabled", false));
    AppModel& model = h.make();
    const QString logFile = model.diagnostics().logFilePath();
    ASSERT_FALSE(QFileInfo::exists(logFile));

    model.mainWindow().revealDiagnosticsLog();

    EXPECT_EQ(model.mainWindow().errorMessage(),
              "Enable diagnostics first to create the log file.");
    EXPECT_TRUE(h.revealedPaths.isEmpty());
    EXPECT_TRUE(h.logLinesStartingWith("Diagnostics log revealed").isEmpty());
}

// With logging on, the request logs its own line first and only then looks for the file, so it
// finds the file it has just created. In the opposite order the first request would end with the
// missing-file message.
TEST(MainWindowServiceTest, RevealingTheLogWhileLoggingShowsTheFileItJustWroteTo) {
    Harness h;
    AppModel& model = h.make();
    const QString logFile = model.diagnostics().logFilePath();
    // Nothing was logged yet: the line of the reveal is the file's first.
    ASSERT_FALSE(QFileInfo::exists(logFile));

    model.mainWindow().revealDiagnosticsLog();

    EXPECT_EQ(h.revealedPaths, QStringList{logFile});
    EXPECT_EQ(model.mainWindow().errorMessage(), std::nullopt);
    // Exactly one line is written for the one request.
    EXPECT_EQ(h.logLinesStartingWith("Diagnostics log revealed"),
              QStringList{"Diagnostics log revealed"});

    // Once the file is there, logging may be off: it is still shown.
    Harness later;
    ASSERT_TRUE(later.standard.set("DebugLoggingEnabled", false));
    AppModel& laterModel = later.make();
    const QString laterFile = laterModel.diagnostics().logFilePath();
    {
        // The file is made by hand and closed at the end of the block, since a model with logging
        // off writes none.
        QFile file(laterFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("2024-01-01T00:00:00.000Z  earlier line\n");
    }
    laterModel.mainWindow().revealDiagnosticsLog();
    // What counts is that the file exists, not whether logging is on.
    EXPECT_EQ(later.revealedPaths, QStringList{laterFile});
    EXPECT_EQ(laterModel.mainWindow().errorMessage(), std::nullopt);
}
