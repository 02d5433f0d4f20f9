#include "Model/OrsanWindowController.h"

#include "support/EventLoopWaiting.h"
#include "support/ScriptedHostWindow.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The controller acts on the window's notifications a turn of the event loop later.
// A controller whose content-size reports the test reads.
struct Controller {
    std::vector<QSizeF> reports;
    OrsanWindowController controller{[this](QSizeF size) { reports.push_back(size); }};
};

} // namespace

TEST(OrsanWindowControllerTest, FitsTheContentToThePicturesPointsWithinTheScreenAndReportsIt) {
    struct Case {
        double pixelsPerPoint;
        QSizeF maximum;
        VideoWindowScale scale;
        int64_t width;
        int64_t height;
        QSizeF content;
    };
    using enum VideoWindowScale;
    const std::vector<Case> cases{
        // Two pixels per point: 1920 × 1080 pixels are 960 × 540 points.
        {2.0, {1512, 949}, actual, 1920, 1080, {960, 540}},
        {2.0, {1512, 949}, half, 1920, 1080, {480, 270}},
        {2.0, {1512, 949}, quarter, 1920, 1080, {240, 135}},
        {1.0, {1440, 875}, actual, 3840, 2160, {1440, 810}},
        {1.0, {1440, 875}, half, 3840, 2160, {1440, 810}},
        {1.0, {1440, 875}, quarter, 3840, 2160, {960, 540}},
        {1.0, {1440, 875}, half, 1001, 1001, {500, 500}},
        // 3840 pixels at 1.5 pixels per point are 2560 points; r = 1440 / 2560 = 0.5625.
        {1.5, {1440, 875}, actual, 3840, 2160, {1440, 810}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " at " << c.pixelsPerPoint
                     << " pixels per point, scale " << VideoWindowScales::rawValue(c.scale));
        Controller t;
        ScriptedHostWindow window;
        window.setDevicePixelRatio(c.pixelsPerPoint);
        window.setMaximumContentSize(c.maximum);
        ASSERT_TRUE(t.controller.attach(window));

        t.controller.setVideoSize(c.scale, c.width, c.height);

        EXPECT_EQ(window.contentSizesSet(), std::vector<QSizeF>{c.content});
        EXPECT_EQ(window.frameConstraints(), 1);
        // The size the window has, reported at once.
        EXPECT_EQ(t.reports, std::vector<QSizeF>{c.content});
    }
}

TEST(OrsanWindowControllerTest, NothingIsFittedWithoutAWindowAScreenOrPixels) {
    struct Case {
        const char* what;
        bool attached;
        std::optional<QSizeF> maximum;
        int64_t width;
        int64_t height;
    };
    const std::vector<Case> cases{
        {"no window", false, QSizeF(1512, 949), 1920, 1080},
        {"no screen", true, std::nullopt, 1920, 1080},
        {"no width", true, QSizeF(1512, 949), 0, 1080},
        {"no height", true, QSizeF(1512, 949), 1920, 0},
        {"negative width", true, QSizeF(1512, 949), -1920, 1080},
    };
    for (const bool fullScreen : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (fullScreen ? " in full screen" : ""));
            Controller t;
            ScriptedHostWindow window;
            window.setMaximumContentSize(c.maximum);
            if (c.attached) {
                ASSERT_TRUE(t.controller.attach(window));
            }
            if (fullScreen) {
                window.enterFullScreen();
            }

            t.controller.setVideoSize(VideoWindowScale::actual, c.width, c.height);
            if (!c.maximum || !c.attached) {
                t.controller.restoreContentSize(QSizeF(800, 600));
            }

            // Full screen is not left for a fit that cannot be made.
            EXPECT_EQ(window.fullScreenToggles(), 0);
            EXPECT_EQ(t.controller.pendingVideoSize(), std::nullopt);
            EXPECT_TRUE(window.contentSizesSet().empty());
            EXPECT_EQ(window.frameConstraints(), 0);
            EXPECT_TRUE(t.reports.empty());
        }
    }

    // A screen without room for any content leaves the window as it is.
    Controller t;
    ScriptedHostWindow window;
    window.setMaximumContentSize(QSizeF(0, 0));
    ASSERT_TRUE(t.controller.attach(window));
    t.controller.setVideoSize(VideoWindowScale::actual, 1920, 1080);
    EXPECT_TRUE(window.contentSizesSet().empty());
    EXPECT_TRUE(t.reports.empty());
}

TEST(OrsanWindowControllerTest,
     AttachingTheSameWindowAgainChangesNothingAndOneRegistrationFollows) {
    ScriptedHostWindow first;
    ScriptedHostWindow second;
    {
        Controller t;
        EXPECT_EQ(t.controller.window(), nullptr);

        EXPECT_TRUE(t.controller.attach(first));
        EXPECT_FALSE(t.controller.attach(first));
        EXPECT_EQ(t.controller.window(), &first);
        // The level was set once, by the first attach.
        EXPECT_EQ(first.levelsSet(), std::vector<HostWindow::Level>{HostWindow::Level::normal});
        EXPECT_EQ(first.liveResizeRegistrations(), 1);
        EXPECT_EQ(first.fullScreenExitRegistrations(), 1);

        EXPECT_TRUE(t.controller.attach(second));
        EXPECT_EQ(t.controller.window(), &second);
        EXPECT_EQ(first.liveResizeRegistrations(), 0);
        EXPECT_EQ(first.fullScreenExitRegistrations(), 0);
        EXPECT_EQ(second.liveResizeRegistrations(), 1);
        EXPECT_EQ(second.fullScreenExitRegistrations(), 1);

        // Back to the first: it is new to the controller again.
        EXPECT_TRUE(t.controller.attach(first));
        EXPECT_EQ(first.liveResizeRegistrations(), 1);
        EXPECT_EQ(second.liveResizeRegistrations(), 0);
        EXPECT_EQ(second.fullScreenExitRegistrations(), 0);

        // The old window's notifications are no longer heard.
        second.endLiveResize(QSizeF(640, 360));
        runLaterTurns();
        EXPECT_TRUE(t.reports.empty());
    }
    // The registrations end with the controller.
    EXPECT_EQ(first.liveResizeRegistrations(), 0);
    EXPECT_EQ(first.fullScreenExitRegistrations(), 0);
}

TEST(OrsanWindowControllerTest, TheLevelFollowsTheWishAlsoWhenItCameBeforeTheWindow) {
    Controller t;
    t.controller.setAlwaysOnTop(true);
    EXPECT_TRUE(t.controller.alwaysOnTop());

    ScriptedHostWindow window;
    ASSERT_TRUE(t.controller.attach(window));
    EXPECT_EQ(window.level(), HostWindow::Level::floating);

    t.controller.setAlwaysOnTop(false);
    EXPECT_EQ(window.level(), HostWindow::Level::normal);
    t.controller.setAlwaysOnTop(true);
    EXPECT_EQ(window.level(), HostWindow::Level::floating);
    EXPECT_EQ(window.levelsSet(), (std::vector<HostWindow::Level>{HostWindow::Level::floating,
                                                                  HostWindow::Level::normal,
                                                                  HostWindow::Level::floating}));
}

TEST(OrsanWindowControllerTest, ARestoredSizeKeepsWithinTheScreenAndIsNotReported) {
    struct Case {
        QSizeF requested;
        bool fullScreen;
        std::optional<QSizeF> content;
    };
    const std::vector<Case> cases{
        {{5000, 3000}, false, QSizeF(1512, 949)},
        {{800, 3000}, false, QSizeF(800, 949)},
        {{1024.5, 576}, false, QSizeF(1024.5, 576)},
        {{0, 700}, false, std::nullopt},
        {{700, 0}, false, std::nullopt},
        {{-800, 600}, false, std::nullopt},
        {{800, 600}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.requested.width() << "x" << c.requested.height()
                                        << (c.fullScreen ? " in full screen" : ""));
        Controller t;
        ScriptedHostWindow window;
        ASSERT_TRUE(t.controller.attach(window));
        if (c.fullScreen) {
            window.enterFullScreen();
        }

        t.controller.restoreContentSize(c.requested);
        runLaterTurns();

        if (c.content) {
            EXPECT_EQ(window.contentSizesSet(), std::vector<QSizeF>{*c.content});
            EXPECT_EQ(window.frameConstraints(), 1);
        } else {
            EXPECT_TRUE(window.contentSizesSet().empty());
            EXPECT_EQ(window.frameConstraints(), 0);
        }
        EXPECT_EQ(window.fullScreenToggles(), 0);
        EXPECT_TRUE(t.reports.empty());
    }
}

TEST(OrsanWindowControllerTest, AFitAskedForInFullScreenHappensOnceAfterTheWindowLeftIt) {
    Controller t;
    ScriptedHostWindow window;
    ASSERT_TRUE(t.controller.attach(window));
    window.enterFullScreen();

    t.controller.setVideoSize(VideoWindowScale::half, 1920, 1080);
    EXPECT_EQ(window.fullScreenToggles(), 1);
    // A second request while still in full screen replaces the first and asks again.
    t.controller.setVideoSize(VideoWindowScale::quarter, 3840, 2160);
    EXPECT_EQ(window.fullScreenToggles(), 2);
    EXPECT_EQ(t.controller.pendingVideoSize(),
              (OrsanWindowController::PendingVideoSize{VideoWindowScale::quarter, 3840, 2160}));
    EXPECT_TRUE(window.contentSizesSet().empty());
    EXPECT_TRUE(t.reports.empty());

    window.finishLeavingFullScreen();
    // The fit comes a turn after the notification.
    EXPECT_TRUE(window.contentSizesSet().empty());
    runLaterTurns();
    // The last request: a quarter of 3840 × 2160.
    EXPECT_EQ(window.contentSizesSet(), std::vector<QSizeF>{QSizeF(960, 540)});
    EXPECT_EQ(t.reports, std::vector<QSizeF>{QSizeF(960, 540)});
    EXPECT_EQ(t.controller.pendingVideoSize(), std::nullopt);

    // Leaving full screen again later fits nothing more.
    window.enterFullScreen();
    window.toggleFullScreen();
    window.finishLeavingFullScreen();
    runLaterTurns();
    EXPECT_EQ(window.contentSizesSet().size(), 1u);
    EXPECT_EQ(t.reports.size(), 1u);
}

TEST(OrsanWindowControllerTest, AResizeByHandIsReportedATurnLaterOutsideFullScreenOnly) {
    Controller t;
    ScriptedHostWindow window;
    ASSERT_TRUE(t.controller.attach(window));

    window.endLiveResize(QSizeF(800, 450));
    EXPECT_TRUE(t.reports.empty());
    runLaterTurns();
    EXPECT_EQ(t.reports, std::vector<QSizeF>{QSizeF(800, 450)});

    // In full screen the size is the screen's, not one the user chose.
    window.enterFullScreen();
    window.endLiveResize(QSizeF(1512, 982));
    runLaterTurns();
    EXPECT_EQ(t.reports.size(), 1u);

    // A report that arrives once another window is the main one is not that window's size.
    ScriptedHostWindow other;
    window.toggleFullScreen();
    window.finishLeavingFullScreen();
    window.endLiveResize(QSizeF(640, 360));
    ASSERT_TRUE(t.controller.attach(other));
    runLaterTurns();
    EXPECT_EQ(t.reports.size(), 1u);
}

// A desktop maximises a window nearly as large as its work area by itself, or keeps it maximised
// one way while the user changes it the other way: along an axis a state of the desktop holds,
// the size reported is the window's own (the one restored, fitted or reported last, else the one
// it was attached at, as on a first start), and a window held both ways reports nothing.
TEST(OrsanWindowControllerTest, AResizeReportsTheWindowsOwnSizeAlongTheAxesNoDesktopStateHolds) {
    struct Case {
        const char* what;
        // The size the window had from the program or the user before.
        std::optional<QSizeF> restored;
        std::optional<QSizeF> reportedBefore;
        Qt::Orientations held;
        QSizeF shown;
        std::optional<QSizeF> reported;
        // The axes the desktop held as the window was attached.
        Qt::Orientations heldAtAttach = {};
    };
    const QSizeF remembered(1240, 881);
    const std::vector<Case> cases{
        {"maximised both ways", remembered, std::nullopt, Qt::Horizontal | Qt::Vertical,
         QSizeF(1366, 712), std::nullopt},
        {"maximised down, the width the user's", remembered, std::nullopt, Qt::Vertical,
         QSizeF(900, 708), QSizeF(900, 881)},
        {"maximised across, the height the user's", remembered, std::nullopt, Qt::Horizontal,
         QSizeF(1366, 500), QSizeF(1240, 500)},
        {"maximised down after the user's own size", std::nullopt, QSizeF(700, 400), Qt::Vertical,
         QSizeF(640, 708), QSizeF(640, 400)},
        {"no state", remembered, std::nullopt, {}, QSizeF(900, 500), QSizeF(900, 500)},
        // A first start: the height is the one the window was attached at.
        {"maximised down, nothing remembered", std::nullopt, std::nullopt, Qt::Vertical,
         QSizeF(900, 708), QSizeF(900, 700)},
        {"maximised across, nothing remembered", std::nullopt, std::nullopt, Qt::Horizontal,
         QSizeF(1366, 500), QSizeF(1100, 500)},
        // Nothing the window's own is known along an axis held from the start.
        {"maximised down from the start", std::nullopt, std::nullopt, Qt::Vertical,
         QSizeF(900, 708), std::nullopt, Qt::Vertical},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Controller t;
        ScriptedHostWindow window;
        window.setHeldAxes(c.heldAtAttach);
        ASSERT_TRUE(t.controller.attach(window));
        if (c.restored) {
            t.controller.restoreContentSize(*c.restored);
        }
        if (c.reportedBefore) {
            window.endLiveResize(*c.reportedBefore);
            runLaterTurns();
            t.reports.clear();
        }
        window.setHeldAxes(c.held);
        window.endLiveResize(c.shown);
        runLaterTurns();
        if (c.reported) {
            EXPECT_EQ(t.reports, std::vector<QSizeF>{*c.reported});
        } else {
            EXPECT_TRUE(t.reports.empty());
        }
    }
}

TEST(OrsanWindowControllerTest, AWindowThatIsGoneIsAsIfNoneWereAttached) {
    Controller t;
    auto window = std::make_unique<ScriptedHostWindow>();
    ASSERT_TRUE(t.controller.attach(*window));
    window->endLiveResize(QSizeF(800, 450));
    window.reset();
    runLaterTurns();

    EXPECT_EQ(t.controller.window(), nullptr);
    EXPECT_TRUE(t.reports.empty());
    t.controller.setAlwaysOnTop(true);
    t.controller.setVideoSize(VideoWindowScale::actual, 1920, 1080);
    t.controller.restoreContentSize(QSizeF(800, 600));
    EXPECT_TRUE(t.reports.empty());

    // A new window is attached as usual and takes the wish.
    ScriptedHostWindow next;
    EXPECT_TRUE(t.controller.attach(next));
    EXPECT_EQ(next.level(), HostWindow::Level::floating);
}
