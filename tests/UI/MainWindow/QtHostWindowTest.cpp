#include "UI/MainWindow/QtHostWindow.h"

#include "Model/OrsanWindowController.h"
#include "support/EventLoopWaiting.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A shown top-level window with its host, as the application makes them.
struct ShownWindow {
    ShownWindow() {
        widget->resize(1100, 700);
        widget->show();
        EXPECT_TRUE(waitUntil([&] { return widget->isVisible(); }));
    }
    std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
    QtHostWindow* host = new QtHostWindow(*widget);
};

void runEventsFor(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    waitUntil([&] { return timer.elapsed() >= milliseconds; }, milliseconds + 1000);
}

} // namespace

TEST(QtHostWindowTest, TheContentIsTheWidgetAndItsScreenLimitsIt) {
    ShownWindow w;
    EXPECT_EQ(w.host->contentSize(), QSizeF(1100, 700));

    w.host->setContentSize(QSizeF(600, 338));
    EXPECT_EQ(w.widget->size(), QSize(600, 338));
    EXPECT_EQ(w.host->contentSize(), QSizeF(600, 338));
    // Widgets have whole points.
    w.host->setContentSize(QSizeF(540.6, 299.4));
    EXPECT_EQ(w.host->contentSize(), QSizeF(541, 299));

    QScreen* screen = w.widget->screen();
    ASSERT_NE(screen, nullptr);
    const QSize frame = w.widget->frameGeometry().size() - w.widget->geometry().size();
    const QSizeF largest(screen->availableGeometry().size() - frame);
    EXPECT_EQ(w.host->maximumContentSize(), largest);
    EXPECT_EQ(w.host->devicePixelRatio(), w.widget->devicePixelRatio());
    // A size larger than the screen has room for is fitted, frame and all, and the frame kept on
    // the screen.
    w.host->setContentSize(largest + QSizeF(300, 200));
    EXPECT_EQ(w.host->contentSize(), largest);
    EXPECT_TRUE(screen->availableGeometry().contains(w.widget->frameGeometry()));
}

TEST(QtHostWindowTest, FloatingIsTheStaysOnTopHintAndTheWindowStaysAsItWas) {
    ShownWindow w;
    w.host->setContentSize(QSizeF(640, 360));
    EXPECT_EQ(w.host->level(), HostWindow::Level::normal);

    w.host->setLevel(HostWindow::Level::floating);
    EXPECT_TRUE(w.widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(w.host->level(), HostWindow::Level::floating);
    EXPECT_TRUE(w.widget->isVisible());
    EXPECT_EQ(w.widget->size(), QSize(640, 360));

    w.host->setLevel(HostWindow::Level::normal);
    EXPECT_FALSE(w.widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(w.widget->isVisible());
    EXPECT_EQ(w.widget->size(), QSize(640, 360));

    // A hidden window is not shown by its level.
    QWidget hidden;
    QtHostWindow* host = new QtHostWindow(hidden);
    host->setLevel(HostWindow::Level::floating);
    EXPECT_EQ(host->level(), HostWindow::Level::floating);
    EXPECT_FALSE(hidden.isVisible());
}

TEST(QtHostWindowTest, AFrameOffTheScreenIsMovedOntoIt) {
    ShownWindow w;
    w.host->setContentSize(QSizeF(400, 300));
    const QRect available = w.widget->screen()->availableGeometry();
    w.widget->move(available.right() + 500, available.bottom() + 200);
    ASSERT_TRUE(waitUntil([&] { return !available.contains(w.widget->frameGeometry()); }));

    w.host->constrainFrameToScreen();

    ASSERT_TRUE(waitUntil([&] { return available.contains(w.widget->frameGeometry()); }))
        << w.widget->frameGeometry().x() << "," << w.widget->frameGeometry().y();
    EXPECT_EQ(w.widget->size(), QSize(400, 300));
}

TEST(QtHostWindowTest, LeavingFullScreenIsAnnounced) {
    ShownWindow w;
    QSignalSpy exits(w.host, &HostWindow::fullScreenExited);

    w.host->toggleFullScreen();
    EXPECT_TRUE(w.host->isFullScreen());
    runEventsFor(50);
    EXPECT_EQ(exits.count(), 0);

    w.host->toggleFullScreen();
    EXPECT_FALSE(w.host->isFullScreen());
    ASSERT_TRUE(waitUntil([&] { return exits.count() > 0; }));
    runEventsFor(50);
    EXPECT_EQ(exits.count(), 1);
}

TEST(QtHostWindowTest, TheHostGoesWithItsWidget) {
    auto widget = std::make_unique<QWidget>();
    QPointer<HostWindow> host = new QtHostWindow(*widget);
    OrsanWindowController controller([](QSizeF) {});
    ASSERT_TRUE(controller.attach(*host));
    widget.reset();
    EXPECT_TRUE(host.isNull());
    EXPECT_EQ(controller.window(), nullptr);
}

TEST(QtHostWindowTest, TheControllerFitsTheWindowOnceItHasLeftFullScreen) {
    ShownWindow w;
    std::vector<QSizeF> reports;
    OrsanWindowController controller([&](QSizeF size) { reports.push_back(size); });
    ASSERT_TRUE(controller.attach(*w.host));
    w.host->toggleFullScreen();
    ASSERT_TRUE(w.host->isFullScreen());

    controller.setVideoSize(VideoWindowScale::quarter, 1920, 1080);

    EXPECT_FALSE(w.host->isFullScreen());
    // 480 × 270 points at one pixel per point; at another ratio the points follow it.
    const double ratio = w.host->devicePixelRatio();
    const QSize fitted(static_cast<int>(480 / ratio), static_cast<int>(270 / ratio));
    ASSERT_TRUE(waitUntil([&] { return !reports.empty(); }));
    runEventsFor(50);
    EXPECT_EQ(w.widget->size(), fitted);
    EXPECT_EQ(reports, std::vector<QSizeF>{QSizeF(fitted)});
}

// The end of a resize by hand is the window keeping one size for the quiet period.
TEST(QtHostWindowTest, AResizeByHandIsReportedOnceItHasBeenQuietOnTheRealClock) {
    ShownWindow w;
    QSignalSpy ends(w.host, &HostWindow::liveResizeEnded);
    // Showing the window is no resize by hand.
    runEventsFor(2 * static_cast<int>(QtHostWindow::resizeQuietPeriod.count()));
    ASSERT_EQ(ends.count(), 0);

    // The window manager passes on each step of the user's drag.
    QElapsedTimer sinceLastStep;
    for (const int width : {1000, 900, 800}) {
        // Started before the step, so that it never counts less than the window's own timer.
        sinceLastStep.start();
        w.widget->resize(width, 500);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(ends.count(), 0);
    ASSERT_TRUE(waitUntil([&] { return ends.count() > 0; }));
    EXPECT_GE(sinceLastStep.elapsed(), QtHostWindow::resizeQuietPeriod.count());
    EXPECT_EQ(w.host->contentSize(), QSizeF(800, 500));

    // Once for the drag, and never for a size the program sets.
    w.host->setContentSize(QSizeF(640, 360));
    runEventsFor(2 * static_cast<int>(QtHostWindow::resizeQuietPeriod.count()));
    EXPECT_EQ(ends.count(), 1);
    EXPECT_EQ(w.host->contentSize(), QSizeF(640, 360));
}
