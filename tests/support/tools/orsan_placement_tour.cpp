// The application as the orsan program builds it, on a desktop with a window manager, judged from
// the frames and states the window manager gives its windows:
//
//   drag        a start without a MIDI server: the user drags the start-up alert by its title
//               bar as soon as it is on the screen, then the main window: the alert stays where
//               the user put it, also once its window has moved, and the main window too.
//   fullscreen  "Full Screen" as the default window size: the main window is full screen on its
//               monitor once it is shown, and stays so, also once a movie of the restored
//               timeline is known.
//   movie       opens the movie and quits: the next start restores a timeline with it.
//   gone        two monitors: the main window, settings, help and an alert on the second one,
//               which then goes away: each comes onto the work area of the one that remains.
//               With "maximised" or "fullscreen" only the main window, maximised or full screen
//               on the second monitor: it is so on the one that remains, and once the user leaves
//               that state (the window manager's maximise, F11) it lies on that one's work area.
//   resize      the movie open panel, kept over the main window, resized by the user by its
//               bottom-right corner with the mouse ("mouse") or with the window manager's keys,
//               Alt+F8 and the arrows ("keys"): it stays where and as large as the user left it.
//
// Arguments: MODE SHOTS MOVIE [mouse|keys|maximised|fullscreen]. Every check is printed as
// "ok: …" or "FAIL: …"; the exit code is the number of failed checks.
#include "Model/AppModel.h"
#include "Platform/UserDefaults.h"
#include "UI/Help/HelpContentView.h"
#include "UI/OrsanApp.h"
#include "UI/Settings/SettingsWindowController.h"
#include "support/ServerFrames.h"
#include "support/TourApp.h"
#include "support/TourChecks.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <cstdio>
#include <optional>
#include <utility>

using namespace ServerFrames;
using namespace TourChecks;

namespace {

void xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(5000);
}

void pointerTo(QPoint at) {
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
}

QMessageBox* shownAlert() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

// The window as the window manager holds it once it has framed it and shows it: none before
// that.
std::optional<ServerFrame> framedNow(const QWidget& window) {
    const std::optional<ServerFrame> frame = serverFrame(window);
    if (!frame || frame->decoration.top() <= 0 ||
        !output(QStringLiteral("xwininfo"),
                {QStringLiteral("-id"), QString::number(window.winId())})
             .contains(QStringLiteral("IsViewable"))) {
        return std::nullopt;
    }
    return frame;
}

// A drag of a window by the user: where the frame was when the pointer took it, and where it was
// just after the pointer let it go.
struct Drag {
    ServerFrame from;
    ServerFrame dropped;
};

// Takes what lies at `grip` with the mouse and drags it by `by`, as a user does, in small steps
// `stepMs` apart.
void dragWithTheMouse(QPoint grip, QPoint by, int stepMs) {
    pointerTo(grip);
    QTest::qWait(100);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    QTest::qWait(100);
    // Some window managers begin the move only at the first motion, from where it went.
    pointerTo(grip + QPoint(1, 1));
    QTest::qWait(40);
    constexpr int steps = 6;
    for (int step = 1; step <= steps; ++step) {
        pointerTo(grip + by * step / steps);
        QTest::qWait(stepMs);
    }
    QTest::qWait(100 + stepMs);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

// Drags the window by its title bar by `by`, as a user does with the mouse, in small steps.
std::optional<Drag> dragByTitleBar(const QWidget& window, QPoint by) {
    const std::optional<ServerFrame> from = framedNow(window);
    if (!from) {
        return std::nullopt;
    }
    dragWithTheMouse(QPoint(from->frame().left() + from->frame().width() * 2 / 5,
                            from->frame().top() + from->decoration.top() / 2),
                     by, 40);
    QTest::qWait(100);
    const std::optional<ServerFrame> dropped = framedNow(window);
    if (!dropped) {
        return std::nullopt;
    }
    std::printf("drag: taken at %s, dropped at %s\n", rectText(from->frame()).toUtf8().constData(),
                rectText(dropped->frame()).toUtf8().constData());
    std::fflush(stdout);
    return Drag{*from, *dropped};
}

// Whether the window manager moved the frame with the pointer, give or take a few pixels a
// desktop may snap a frame by.
bool followedThePointer(const Drag& drag, QPoint by) {
    const QPoint off = drag.dropped.frame().topLeft() - (drag.from.frame().topLeft() + by);
    return std::abs(off.x()) <= 12 && std::abs(off.y()) <= 12;
}

// Whether the frame is still where the user dropped it, within 2 px.
bool stillWhereDropped(const std::optional<ServerFrame>& now, const Drag& drag) {
    if (!now) {
        return false;
    }
    const QPoint off = now->frame().topLeft() - drag.dropped.frame().topLeft();
    return std::abs(off.x()) <= 2 && std::abs(off.y()) <= 2;
}

// --- drag ---

int tourDrag(TourApp& tour) {
    QMainWindow& window = tour.orsan.mainWindow();
    QMessageBox* box = nullptr;
    check(waitUntil([&] { return (box = shownAlert()) != nullptr; }, 30000),
          QStringLiteral("the MIDI error alert is shown"));
    if (box == nullptr) {
        return failures;
    }
    const QPointer<QMessageBox> alert(box);
    // As soon as a user can take it: framed by the window manager and still for a glance. The
    // program is then mostly not yet done placing it, and fluxbox moves a window the user drags
    // only as the button is let go: the user's move comes while the program is placing it.
    std::optional<ServerFrame> seen;
    check(waitUntil(
              [&] {
                  const std::optional<ServerFrame> before = seen;
                  seen = alert ? framedNow(*alert) : std::nullopt;
                  if (seen && seen == before) {
                      return true;
                  }
                  QTest::qWait(seen ? 30 : 0);
                  return false;
              },
              20000),
          QStringLiteral("the alert is framed"));
    const QPoint by(-170, 110);
    const std::optional<Drag> dragged = alert ? dragByTitleBar(*alert, by) : std::nullopt;
    check(dragged && followedThePointer(*dragged, by),
          QStringLiteral("the drag took the alert where the pointer went"));
    if (!dragged) {
        return failures;
    }
    // Longer than anything the desktop takes to frame and place a window.
    QTest::qWait(1500);
    std::optional<ServerFrame> later = alert ? settledFrame(*alert) : std::nullopt;
    std::printf("drag: the alert 1.5 s later at %s\n",
                later ? rectText(later->frame()).toUtf8().constData() : "nowhere");
    check(stillWhereDropped(later, *dragged),
          QStringLiteral("the alert stays where the user put it"));

    // The user moves the main window: the alert the user placed stays; so does the window.
    (void)settledFrame(window);
    const QPoint windowBy(150, 80);
    const std::optional<Drag> windowDragged = dragByTitleBar(window, windowBy);
    check(windowDragged && followedThePointer(*windowDragged, windowBy),
          QStringLiteral("the drag took the main window where the pointer went"));
    QTest::qWait(1500);
    const std::optional<ServerFrame> windowLater = settledFrame(window);
    later = alert ? settledFrame(*alert) : std::nullopt;
    std::printf("drag: 1.5 s later the main window at %s, the alert at %s\n",
                windowLater ? rectText(windowLater->frame()).toUtf8().constData() : "nowhere",
                later ? rectText(later->frame()).toUtf8().constData() : "nowhere");
    check(windowDragged && stillWhereDropped(windowLater, *windowDragged),
          QStringLiteral("the main window stays where the user put it"));
    check(stillWhereDropped(later, *dragged),
          QStringLiteral("the alert stays where the user put it once its window has moved"));
    return failures;
}

// --- resize ---

QWidget* shownFileDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QFileDialog*>(widget) != nullptr && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// The frame once nothing has moved it for a moment: framed and still.
std::optional<ServerFrame> stillFrame(const QWidget& window) {
    std::optional<ServerFrame> seen;
    waitUntil(
        [&] {
            const std::optional<ServerFrame> before = seen;
            seen = framedNow(window);
            if (seen && seen == before) {
                return true;
            }
            QTest::qWait(150);
            return false;
        },
        15000);
    return seen;
}

// Drags the frame's bottom-right corner by `by`, as a user does with the mouse, in small steps:
// inside the frame's corner, where every window manager lets the user take it.
void resizeByCorner(const ServerFrame& from, QPoint by) {
    dragWithTheMouse(from.frame().bottomRight() - QPoint(1, 1), by, 60);
}

// Resizes the window that has the keyboard with the window manager's keys: Alt+F8, eight steps
// wider and six taller, Return.
void resizeByKeys() {
    xdotool({QStringLiteral("key"), QStringLiteral("alt+F8")});
    QTest::qWait(300);
    for (const auto& [key, steps] : {std::pair{"Right", 8}, std::pair{"Down", 6}}) {
        for (int step = 0; step < steps; ++step) {
            xdotool({QStringLiteral("key"), QLatin1String(key)});
            QTest::qWait(120);
        }
    }
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
}

int tourResize(TourApp& tour, const QString& how) {
    QMainWindow& main = tour.orsan.mainWindow();
    (void)settledFrame(main);
    tour.model().movieIntake().chooseVideo(AppLanguage::english);
    QWidget* panel = nullptr;
    check(waitUntil([&] { return (panel = shownFileDialog()) != nullptr; }),
          QStringLiteral("the movie open panel is shown"));
    if (panel == nullptr) {
        return failures;
    }
    const QPointer<QWidget> watched(panel);
    QTest::qWait(1000);
    const std::optional<ServerFrame> before = stillFrame(*panel);
    check(before.has_value(), QStringLiteral("the panel is framed"));
    if (!before) {
        return failures;
    }
    if (how == QStringLiteral("keys")) {
        check(waitUntil([&] { return watched && QApplication::activeWindow() == watched; }, 5000),
              QStringLiteral("the panel has the keyboard"));
        resizeByKeys();
    } else {
        resizeByCorner(*before, QPoint(90, 70));
    }
    const std::optional<ServerFrame> left = watched ? stillFrame(*watched) : std::nullopt;
    // Longer than anything the program takes to place a window again.
    QTest::qWait(1500);
    const std::optional<ServerFrame> later = watched ? stillFrame(*watched) : std::nullopt;
    const auto text = [](const std::optional<ServerFrame>& frame) {
        return frame ? rectText(frame->frame()) : QStringLiteral("nowhere");
    };
    std::printf("resize: by %s the panel went from %s to %s, 1.5 s later at %s\n",
                how.toUtf8().constData(), rectText(before->frame()).toUtf8().constData(),
                text(left).toUtf8().constData(), text(later).toUtf8().constData());
    std::fflush(stdout);
    check(left && left->frame().size() != before->frame().size(),
          QStringLiteral("the resize changed the panel's size (%1 to %2)")
              .arg(rectText(before->frame()), text(left)));
    // Both ways of resizing keep the frame's top-left corner where it was.
    const QPoint off = later ? later->frame().topLeft() - before->frame().topLeft() : QPoint();
    check(later && left && std::abs(off.x()) <= 2 && std::abs(off.y()) <= 2 &&
              later->frame().size() == left->frame().size(),
          QStringLiteral("the panel stays where and as large as the user left it (%1, %2 px off)")
              .arg(off.x())
              .arg(off.y()));
    if (watched) {
        watched->close();
    }
    return failures;
}

// --- fullscreen ---

bool fullScreenToTheServer(const QWidget& window) {
    return output(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()),
                                            QStringLiteral("_NET_WM_STATE")})
        .contains(QStringLiteral("_NET_WM_STATE_FULLSCREEN"));
}

// Full screen as the user sees it: the window manager says so, the window covers its monitor
// without a frame, and the program draws over the whole of it (it draws what it takes the
// window's content to be: where it takes it for less, the rest of the screen stays black).
bool coversItsMonitor(const QWidget& window, QString& seen) {
    const std::optional<ServerFrame> frame = serverFrame(window);
    const QScreen* monitor = frame ? QGuiApplication::screenAt(frame->content.center()) : nullptr;
    const bool state = fullScreenToTheServer(window);
    seen = QStringLiteral("%1, content %2 on the monitor %3, the program drawing %4")
               .arg(state ? QStringLiteral("full screen") : QStringLiteral("not full screen"),
                    frame ? rectText(frame->content) : QStringLiteral("none"),
                    monitor ? rectText(monitor->geometry()) : QStringLiteral("none"),
                    rectText(window.geometry()));
    return state && frame && monitor != nullptr && frame->decoration.isNull() &&
           frame->content == monitor->geometry() && window.geometry() == frame->content;
}

// What the window manager was asked of the window, where it says (the tests' own window manager
// keeps a log of it on the root window): the requests to move or resize it made after full screen
// was first asked for.
std::optional<QStringList> framesAskedAfterFullScreen(const QWidget& window) {
    const QString log =
        output(QStringLiteral("xprop"),
               {QStringLiteral("-root"), QStringLiteral("_ORSAN_WINDOW_MANAGER_LOG")});
    const qsizetype quote = log.indexOf(u'"');
    if (quote < 0) {
        return std::nullopt;
    }
    const QString id = QStringLiteral("0x") + QString::number(window.winId(), 16);
    bool asked = false;
    QStringList frames;
    for (const QString& line : log.mid(quote + 1).split(QStringLiteral("\\n"))) {
        const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        if (words.size() < 3 || words[1] != id) {
            continue;
        }
        if (words[0] == QStringLiteral("ask") && words[2] == QStringLiteral("fullscreen") &&
            words.value(3) == QStringLiteral("on")) {
            asked = true;
        } else if (asked && words[0] == QStringLiteral("configure") &&
                   words[2] != QStringLiteral("?x?+?+?")) {
            frames << words[2];
        }
    }
    return frames;
}

int tourFullScreen(TourApp& tour) {
    QMainWindow& window = tour.orsan.mainWindow();
    QString seen;
    check(waitUntil([&] { return coversItsMonitor(window, seen); }, 15000),
          QStringLiteral("the main window is full screen once it is shown (%1)").arg(seen));
    const bool withMovie = !tour.model().timelineEditor().timeline().items.empty();
    if (withMovie) {
        check(waitUntil([&] { return tour.model().timelineEditor().mediaInfo().has_value(); }),
              QStringLiteral("the restored movie is known"));
    }
    // Whatever the desktop and the program still do to the window as it comes up.
    bool stayed = true;
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 2000) {
        QTest::qWait(150);
        if (!coversItsMonitor(window, seen)) {
            stayed = false;
            break;
        }
    }
    std::printf("fullscreen: %s the main window is %s\n", withMovie ? "with a movie" : "empty",
                seen.toUtf8().constData());
    check(stayed, QStringLiteral("the main window stays full screen (%1)").arg(seen));
    if (const std::optional<QStringList> frames = framesAskedAfterFullScreen(window)) {
        std::printf("fullscreen: frames asked for after full screen: %s\n",
                    frames->isEmpty() ? "none"
                                      : frames->join(QStringLiteral(", ")).toUtf8().constData());
        check(frames->isEmpty(),
              QStringLiteral("no frame of the window's own is asked for once full screen is (%1)")
                  .arg(frames->join(QStringLiteral(", "))));
    }
    return failures;
}

int tourMovie(TourApp& tour, const QString& movie) {
    tour.openFirstMovie(movie);
    return failures;
}

// --- gone ---

QWidget* helpWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->findChild<HelpContentView*>() != nullptr) {
            return window;
        }
    }
    return nullptr;
}

// The part of the monitor windows may take, as the window manager publishes it.
QRect workAreaOf(const QRect& monitor) {
    return monitor.intersected(workArea());
}

// The two monitors of the desktop: the primary, which remains, and the second, which goes away.
struct TwoMonitors {
    QRect remaining;
    QRect leaving;
};

std::optional<TwoMonitors> twoMonitors() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    check(screens.size() == 2, QStringLiteral("the program sees %1 monitors").arg(screens.size()));
    if (screens.size() != 2) {
        return std::nullopt;
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QScreen* second = screens[0] == primary ? screens[1] : screens[0];
    return TwoMonitors{primary->geometry(), second->geometry()};
}

// The second monitor unplugged, as the program sees it.
void takeTheSecondMonitorAway() {
    QProcess split;
    split.start(QCoreApplication::applicationDirPath() + QStringLiteral("/split_monitors"),
                {QStringLiteral("--remove"), QStringLiteral("ORSAN-2")});
    check(split.waitForFinished(10000) && split.exitCode() == 0,
          QStringLiteral("the second monitor is taken away"));
    check(waitUntil([] { return QGuiApplication::screens().size() == 1; }, 10000),
          QStringLiteral("the program sees one monitor"));
}

QString stateOnServer(const QWidget& window) {
    return output(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()),
                                            QStringLiteral("_NET_WM_STATE")});
}

bool maximisedOnServer(const QWidget& window) {
    const QString state = stateOnServer(window);
    return state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT")) &&
           state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

// The main window maximised or full screen on the second monitor, which then goes away: it is so
// on the monitor that remains, and once the user leaves that state it lies on that monitor's
// work area.
int tourGoneInState(TourApp& tour, const QString& state) {
    QMainWindow& main = tour.orsan.mainWindow();
    const std::optional<TwoMonitors> monitors = twoMonitors();
    if (!monitors) {
        return failures;
    }
    const QRect remaining = monitors->remaining;
    const QRect leaving = monitors->leaving;
    const bool fullScreen = state == QStringLiteral("fullscreen");
    const auto inState = [&] {
        return fullScreen ? fullScreenToTheServer(main) : maximisedOnServer(main);
    };

    const QPoint there = leaving.topLeft() + QPoint(300, 200);
    main.move(there);
    waitUntil([&] { return main.frameGeometry().topLeft() == there; }, 5000);
    std::optional<ServerFrame> frame = settledFrame(main);
    // The user's pointer on the window, as they maximise it or press F11 there.
    if (frame) {
        pointerTo(frame->content.center());
    }
    if (fullScreen) {
        // F11, with the keyboard in the main window.
        main.activateWindow();
        waitUntil([&] { return QApplication::activeWindow() == &main; }, 5000);
        xdotool({QStringLiteral("key"), QStringLiteral("F11")});
    } else {
        // As the window manager's maximise button asks it.
        main.setWindowState(main.windowState() | Qt::WindowMaximized);
    }
    check(waitUntil(inState, 10000),
          QStringLiteral("the main window is %1 on the second monitor").arg(state));
    settle();
    frame = serverFrame(main);
    check(frame && leaving.contains(frame->content.center()),
          QStringLiteral("the main window is on the second monitor (%1)")
              .arg(frame ? rectText(frame->frame()) : QStringLiteral("none")));

    takeTheSecondMonitorAway();

    // Still in its state, on the monitor that remains, once the window manager and the program
    // have done with it (a window full screen has no frame to wait for): full screen, it covers
    // the monitor; maximised, its frame takes (nearly all of) the monitor's work area.
    const auto fillsOrCovers = [&](const ServerFrame& now) {
        if (fullScreen) {
            // Some window managers (icewm) give a window full screen after a monitor went the
            // whole X screen, which still holds the space of the monitor that went.
            return now.content.contains(remaining);
        }
        const QRect area = workAreaOf(remaining);
        const QRect taken = now.frame().intersected(area);
        return taken.width() * taken.height() >= area.width() * area.height() * 9 / 10;
    };
    std::optional<ServerFrame> seen;
    const bool kept = waitUntil(
        [&] {
            seen = frame;
            frame = serverFrame(main);
            QTest::qWait(150);
            return inState() && frame && frame == seen && fillsOrCovers(*frame);
        },
        15000);
    std::printf("gone: the %s main window at %s once its monitor went\n",
                state.toUtf8().constData(),
                frame ? rectText(frame->frame()).toUtf8().constData() : "nowhere");
    std::fflush(stdout);
    check(kept, QStringLiteral("the main window is still %1, over the remaining monitor %2 (%3)")
                    .arg(state, rectText(remaining),
                         frame ? rectText(frame->frame()) : QStringLiteral("none")));

    // The user leaves the state.
    if (fullScreen) {
        main.activateWindow();
        waitUntil([&] { return QApplication::activeWindow() == &main; }, 5000);
        xdotool({QStringLiteral("key"), QStringLiteral("F11")});
    } else {
        main.setWindowState(main.windowState() & ~Qt::WindowMaximized);
    }
    const bool left = waitUntil([&] { return !inState(); }, 10000);
    const bool onIt = waitUntil(
        [&] {
            frame = settledFrame(main);
            return frame && workAreaOf(remaining).contains(frame->frame());
        },
        15000);
    std::printf("gone: once the user left %s the main window at %s\n", state.toUtf8().constData(),
                frame ? rectText(frame->frame()).toUtf8().constData() : "nowhere");
    std::fflush(stdout);
    check(left && onIt,
          QStringLiteral("once the user leaves %1 the main window lies on the work area of the "
                         "remaining monitor %2 (%3)")
              .arg(state, rectText(workAreaOf(remaining)),
                   frame ? rectText(frame->frame()) : QStringLiteral("none")));
    return failures;
}

int tourGone(TourApp& tour) {
    OrsanApp& orsan = tour.orsan;
    QMainWindow& main = orsan.mainWindow();
    const std::optional<TwoMonitors> monitors = twoMonitors();
    if (!monitors) {
        return failures;
    }
    const QRect remaining = monitors->remaining;
    const QRect leaving = monitors->leaving;

    // The user works on the second monitor.
    const QPoint there = leaving.topLeft() + QPoint(300, 200);
    main.move(there);
    waitUntil([&] { return main.frameGeometry().topLeft() == there; }, 5000);
    settle();
    orsan.settingsWindow().show(AppLanguage::english);
    tour.model().helpWindows().show(QStringLiteral("01-first-start"), AppLanguage::english);
    QWidget* help = nullptr;
    waitUntil([&] { return (help = helpWindow()) != nullptr; });
    tour.model().mainWindow().showError(QStringLiteral("A test of the error alert."));
    QMessageBox* alert = nullptr;
    waitUntil([&] { return (alert = shownAlert()) != nullptr; });
    const std::vector<std::pair<QString, QPointer<QWidget>>> windows{
        {QStringLiteral("main"), &main},
        {QStringLiteral("settings"), orsan.settingsWindow().window()},
        {QStringLiteral("help"), help},
        {QStringLiteral("alert"), alert}};
    for (const auto& [name, window] : windows) {
        const std::optional<ServerFrame> frame = window ? settledFrame(*window) : std::nullopt;
        check(frame && leaving.contains(frame->frame()),
              name + QStringLiteral(" is shown on the second monitor (%1)")
                         .arg(frame ? rectText(frame->frame()) : QStringLiteral("not shown")));
    }

    takeTheSecondMonitorAway();

    for (const auto& [name, window] : windows) {
        std::optional<ServerFrame> frame;
        // Once the window manager and the program have done with the window.
        const bool onIt = waitUntil(
            [&] {
                frame = window ? settledFrame(*window) : std::nullopt;
                return frame && workAreaOf(remaining).contains(frame->frame());
            },
            15000);
        std::printf("gone: %s at %s\n", name.toUtf8().constData(),
                    frame ? rectText(frame->frame()).toUtf8().constData() : "nowhere");
        std::fflush(stdout);
        check(onIt, name + QStringLiteral(" lies on the work area of the remaining monitor %1 (%2)")
                               .arg(rectText(workAreaOf(remaining)),
                                    frame ? rectText(frame->frame()) : QStringLiteral("none")));
    }
    return failures;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    OrsanApp::nameApplication();
    const QStringList arguments = QApplication::arguments();
    if (!takeArguments(arguments, 4,
                       "orsan_placement_tour drag|fullscreen|movie|gone|resize SHOTS MOVIE "
                       "[mouse|keys|maximised|fullscreen]")) {
        return 100;
    }
    const QString mode = arguments[1];
    if (mode == QStringLiteral("fullscreen")) {
        (void)UserDefaults::standard().set(QStringLiteral("DefaultWindowSize"),
                                           QStringLiteral("fullScreen"));
    }
    TourApp tour;
    int result = 100;
    if (mode == QStringLiteral("drag")) {
        result = tourDrag(tour);
    } else if (mode == QStringLiteral("fullscreen")) {
        result = tourFullScreen(tour);
    } else if (mode == QStringLiteral("movie")) {
        result = tourMovie(tour, arguments[3]);
    } else if (mode == QStringLiteral("gone") && arguments.size() > 4) {
        result = tourGoneInState(tour, arguments[4]);
    } else if (mode == QStringLiteral("gone")) {
        result = tourGone(tour);
    } else if (mode == QStringLiteral("resize")) {
        result = tourResize(tour, arguments.value(4, QStringLiteral("mouse")));
    }
    std::printf("tour done failures=%d\n", failures);
    std::fflush(stdout);
    return result;
}
