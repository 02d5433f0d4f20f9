#include "UI/Kit/WindowPlacement.h"

#include "Platform/UserDefaults.h"
#include "UI/Kit/WindowFrameAutosave.h"
#include "support/EventLoopWaiting.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

// What the toolkit makes of a screen at a fractional scale: every figure it tells in points is
// its pixels divided by the scale and rounded, and a window's points go back to pixels the same
// way.
int points(int pixels, double scale) {
    return static_cast<int>(std::lround(pixels / scale));
}

int pixels(int points, double scale) {
    return static_cast<int>(std::lround(points * scale));
}

struct ScreenInPixels {
    QSize size;
    double scale;
};

// An openbox frame: a 20 px title bar, 1 px sides and a 5 px bottom edge with its grips.
const QMargins decorationPixels(1, 20, 1, 5);

QMargins decorationInPoints(double scale) {
    return QMargins(points(decorationPixels.left(), scale), points(decorationPixels.top(), scale),
                    points(decorationPixels.right(), scale),
                    points(decorationPixels.bottom(), scale));
}

} // namespace

// 1100 × 700 where it fits with its frame; else as large as fits, never below the least size, and
// centred; against the top left where even the least size does not fit.
TEST(WindowPlacementTest, AFrameIsAsLargeAsAskedWhereItFitsElseAsLargeAsFitsAndCentred) {
    const QMargins frame(1, 20, 1, 5);
    struct Case {
        const char* what;
        QSize wanted;
        QSize minimum;
        QRect available;
        QRect expected;
    };
    const std::vector<Case> cases{
        // (1920 - 1102) / 2 = 409, (1080 - 725) / 2 = 177.
        {"fits", {1100, 700}, {605, 121}, {0, 0, 1920, 1080}, {409, 177, 1102, 725}},
        // 1024 - 2 = 1022 wide; (768 - 725) / 2 = 21.
        {"too wide", {1100, 700}, {605, 121}, {0, 0, 1024, 768}, {0, 21, 1024, 725}},
        // 720 - 25 = 695 high; (1280 - 1102) / 2 = 89.
        {"too low", {1100, 700}, {605, 121}, {0, 0, 1280, 720}, {89, 0, 1102, 720}},
        // A desktop panel above the area: the area's own top.
        {"below a panel", {1100, 700}, {605, 121}, {0, 27, 1280, 693}, {89, 27, 1102, 693}},
        // The least width wider than the area: the title bar's left end stays on it.
        {"least size", {1100, 700}, {605, 121}, {0, 0, 512, 384}, {0, 0, 607, 384}},
        {"empty wish", {0, 0}, {460, 380}, {0, 0, 1920, 1080}, {729, 337, 462, 405}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WindowPlacement::fittedFrame(c.wanted, c.minimum, frame, c.available), c.expected)
            << c.what;
    }
}

// On screens of every common size at scales from 1 to 2, a window far larger than the screen is
// fitted so that every pixel of its frame lies on the screen, and it takes the screen but for the
// few pixels the rounding of points costs; one that fits keeps its size.
TEST(WindowPlacementTest, AFittedFrameLiesOnTheScreensPixelsAtFractionalScales) {
    for (const QSize screenSize : {QSize(1366, 768), QSize(1280, 720), QSize(1024, 768),
                                   QSize(1920, 1080), QSize(1600, 900), QSize(3840, 2160)}) {
        for (const double scale : {1.0, 1.25, 1.5, 1.75, 2.0}) {
            const ScreenInPixels screen{screenSize, scale};
            const QRect available(0, 0, points(screen.size.width(), scale),
                                  points(screen.size.height(), scale));
            const QMargins decoration = decorationInPoints(scale);
            for (const QSize wanted : {QSize(5000, 5000), QSize(400, 300)}) {
                const QRect frame = WindowPlacement::fittedFrame(wanted, QSize(200, 100),
                                                                 decoration, available, scale);
                const QSize content = frame.size().shrunkBy(decoration);
                const QRect framePixels(pixels(frame.left(), scale), pixels(frame.top(), scale),
                                        pixels(content.width(), scale) + decorationPixels.left() +
                                            decorationPixels.right(),
                                        pixels(content.height(), scale) + decorationPixels.top() +
                                            decorationPixels.bottom());
                const std::string where = std::to_string(screen.size.width()) + "x" +
                                          std::to_string(screen.size.height()) + " at " +
                                          std::to_string(scale) + " for " +
                                          std::to_string(wanted.width());
                EXPECT_TRUE(QRect(QPoint(), screen.size).contains(framePixels))
                    << where << ": " << framePixels.x() << "," << framePixels.y() << " "
                    << framePixels.width() << "x" << framePixels.height();
                if (wanted.width() > available.width()) {
                    // A point's pixels at most, and the decoration's rounding, short.
                    EXPECT_GE(framePixels.width(), screen.size.width() - 2 * std::ceil(scale) - 1)
                        << where;
                    EXPECT_GE(framePixels.height(), screen.size.height() - 2 * std::ceil(scale) - 1)
                        << where;
                } else {
                    EXPECT_EQ(content, wanted) << where;
                }
            }
        }
    }
}

// The panels of the control bar: a panel 302 points wide (453 px at 1.5) that whole points put
// at 609 on a 1366 px screen would end at pixel 1367; it goes to 608. At scale 1 the clamp is the
// plain one.
TEST(WindowPlacementTest, APanelsPixelsLieOnAScaledScreenAtBothEdges) {
    struct Case {
        const char* what;
        double scale;
        QSize screen;
        QPoint wanted;
        QSize size;
        QPoint expected;
    };
    const std::vector<Case> cases{
        {"right edge at 1.5", 1.5, {1366, 768}, {700, 100}, {302, 400}, {608, 100}},
        {"left edge at 1.5", 1.5, {1366, 768}, {-40, 100}, {302, 400}, {0, 100}},
        {"bottom edge at 1.5", 1.5, {1366, 768}, {100, 400}, {302, 301}, {100, 210}},
        {"inside at 1.5", 1.5, {1366, 768}, {301, 101}, {302, 400}, {301, 101}},
        {"right edge at 1", 1.0, {1366, 768}, {1300, 100}, {453, 400}, {913, 100}},
        {"right edge at 1.25", 1.25, {1366, 768}, {900, 100}, {302, 400}, {790, 100}},
    };
    for (const Case& c : cases) {
        const QRect available(0, 0, points(c.screen.width(), c.scale),
                              points(c.screen.height(), c.scale));
        const QPoint at =
            WindowPlacement::onScreenPixels(c.wanted, c.size, available, available, c.scale);
        EXPECT_EQ(at, c.expected) << c.what;
        const QRect inPixels(pixels(at.x(), c.scale), pixels(at.y(), c.scale),
                             pixels(c.size.width(), c.scale), pixels(c.size.height(), c.scale));
        EXPECT_TRUE(QRect(QPoint(), c.screen).contains(inPixels)) << c.what;
    }
}

namespace {

struct SavedFrames {
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("defaults.plist")};
};

// A window placed as the program's windows are, with its least size, shown and left until the
// platform has framed it and the placement is done.
std::unique_ptr<QWidget> placedWindow(SavedFrames& saved, const std::optional<QRect>& frame) {
    auto window = std::make_unique<QWidget>();
    window->setMinimumSize(300, 200);
    window->resize(500, 400);
    if (frame) {
        (void)saved.defaults.set(QStringLiteral("TestWindow"), QStringLiteral("%1 %2 %3 %4")
                                                                   .arg(frame->x())
                                                                   .arg(frame->y())
                                                                   .arg(frame->width())
                                                                   .arg(frame->height()));
    }
    auto* autosave = new WindowFrameAutosave(*window, saved.defaults, QStringLiteral("TestWindow"));
    EXPECT_EQ(WindowPlacement::restoreOrCentre(*window, *autosave), frame.has_value());
    window->show();
    waitUntil([&] { return window->frameGeometry() != window->geometry(); }, 3000);
    runLaterTurns();
    return window;
}

} // namespace

// A frame the user left is kept where it still lies on the screen; one that does not (a larger
// screen's, or dragged partly off this one) is fitted and centred, as is a first window.
TEST(WindowPlacementTest, ARememberedFrameIsKeptWhereItFitsElseFittedAndCentred) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint centre = available.center();
    struct Case {
        const char* what;
        std::optional<QRect> saved;
        std::optional<QRect> kept;
        QSize size;
    };
    const std::vector<Case> cases{
        {"nothing saved", std::nullopt, std::nullopt, {500, 400}},
        {"fits", QRect(40, 50, 420, 300), QRect(40, 50, 420, 300), {420, 300}},
        {"below the least size", QRect(40, 50, 100, 100), QRect(40, 50, 300, 200), {300, 200}},
        {"partly off the left", QRect(-200, 50, 420, 300), std::nullopt, {420, 300}},
        {"taller than the screen",
         QRect(40, 50, 420, available.height() + 300),
         std::nullopt,
         {420, -1}},
    };
    for (const Case& c : cases) {
        SavedFrames saved;
        const std::unique_ptr<QWidget> window = placedWindow(saved, c.saved);
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(available.contains(frame)) << c.what;
        if (c.kept) {
            EXPECT_EQ(window->geometry(), *c.kept) << c.what;
            continue;
        }
        EXPECT_LE((frame.center() - centre).manhattanLength(), 2) << c.what;
        EXPECT_EQ(window->width(), c.size.width()) << c.what;
        if (c.size.height() > 0) {
            EXPECT_EQ(window->height(), c.size.height()) << c.what;
        } else {
            EXPECT_EQ(frame.height(), available.height()) << c.what;
        }
    }
}

// An alert opens over its window and goes with it when the window is moved; it never leaves the
// screen for a window partly off it.
TEST(WindowPlacementTest, ADialogStaysCentredOverItsWindowAsTheWindowMoves) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.setGeometry(40, 60, 500, 400);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
    auto* dialog = new QDialog(&window);
    dialog->resize(200, 100);
    WindowPlacement::keepOverParent(*dialog);
    dialog->show();
    runLaterTurns();
    const auto offCentre = [&] {
        return (dialog->frameGeometry().center() - window.geometry().center()).manhattanLength();
    };
    EXPECT_LE(offCentre(), 2);

    window.move(200, 150);
    runLaterTurns();
    EXPECT_LE(offCentre(), 2);

    window.move(available.right() - 100, 150);
    runLaterTurns();
    EXPECT_TRUE(available.contains(dialog->frameGeometry()));
}

// A dialog someone has moved stays there: it no longer goes with its window, nor is it centred
// again as it sizes itself; shown anew, it opens over its window again.
TEST(WindowPlacementTest, ADialogMovedAwayFromItsWindowStaysWhereItWasPut) {
    QWidget window;
    window.setGeometry(40, 60, 500, 400);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
    auto* dialog = new QDialog(&window);
    dialog->resize(200, 100);
    WindowPlacement::keepOverParent(*dialog);
    dialog->show();
    ASSERT_TRUE(waitUntil([&] { return dialog->windowHandle()->isExposed(); }));
    runLaterTurns();
    const auto offCentre = [&] {
        return (dialog->frameGeometry().center() - window.geometry().center()).manhattanLength();
    };
    ASSERT_LE(offCentre(), 2);

    const QPoint put(300, 320);
    dialog->move(put);
    runLaterTurns();
    window.move(120, 90);
    runLaterTurns();
    dialog->resize(240, 120);
    runLaterTurns();
    EXPECT_EQ(dialog->pos(), put);

    dialog->hide();
    dialog->show();
    runLaterTurns();
    EXPECT_LE(offCentre(), 2);
}
