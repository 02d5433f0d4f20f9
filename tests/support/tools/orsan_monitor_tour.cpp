// The application as the orsan program builds it, on a desktop of one or two monitors with a
// window manager, judged from the frames and the stacking order the window manager gives its
// windows and from screen photographs:
//
//   alerts      a start that finds a recovery copy, without a MIDI server: the recovery prompt
//               and the MIDI alert above the main window, in front of it on the screen and
//               centred on it, on its monitor, the one in front taking the input; answered by
//               clicks on their buttons once they are seen, the window free again.
//   windows     the monitor the desktop's top-left corner belongs to is not the primary one: the
//               main window opens on the primary monitor, and settings, help, the import planner
//               and about open wholly on the main window's monitor; once the main window is on
//               the other monitor, settings opens again at its frame remembered on the primary
//               one, and about follows the main window.
//   remembered  "remember last" with a content size larger than the screen remembered: the main
//               window's frame, title bar included, wholly on the work area, the remembered size
//               kept, also where the desktop maximises the window itself; a size the user gives
//               the window is remembered, along the axes no state of the desktop holds (a desktop
//               may keep it maximised one way), and once the user has taken it out of maximised,
//               wholly. With TILE-KEYS the user then tiles the window to a half of the screen
//               with the desktop's keys: the remembered size stays the one the user gave it.
//   comeback    the start after "remembered": the window comes back at the user's size.
//   firststart  a first start, nothing remembered: the user maximises the window down the screen
//               and narrows it to 800; the width the user gave it and the height the window had
//               are remembered while the desktop still holds it maximised down (else the size the
//               desktop leaves it, its own).
//   firstcomeback  the start after "firststart": the window comes back at SIZE ("WxH"), the
//               content "firststart" left.
//
// Arguments: MODE SHOTS MOVIE-25 MOVIE-23.976 [TILE-KEYS|SIZE]. Every check is printed as "ok: …"
// or "FAIL: …"; the exit code is the number of failed checks.
#include "Model/AppModel.h"
#include "Platform/UserDefaults.h"
#include "UI/About/AboutWindowController.h"
#include "UI/Help/HelpContentView.h"
#include "UI/ImportPlanner/ImportPlannerWindowController.h"
#include "UI/OrsanApp.h"
#include "UI/Settings/SettingsWindowController.h"
#include "support/ScreenText.h"
#include "support/ServerFrames.h"
#include "support/TourApp.h"
#include "support/TourChecks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <cstdio>
#include <optional>

using namespace ServerFrames;
using namespace TourChecks;

namespace {

void xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(5000);
}

// The monitor (as Qt sees it) that holds the middle of a frame.
const QScreen* monitorOf(const QRect& frame) {
    return QGuiApplication::screenAt(frame.center());
}

QString monitorName(const QScreen* screen) {
    return screen == nullptr
               ? QStringLiteral("no monitor")
               : QStringLiteral("%1 (%2)").arg(screen->name(), rectText(screen->geometry()));
}

// --- alerts ---

std::vector<QMessageBox*> shownAlerts() {
    std::vector<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible()) {
            boxes.push_back(box);
        }
    }
    return boxes;
}

QString alertName(const QMessageBox& box) {
    return box.text().contains(QStringLiteral("Recover")) ? QStringLiteral("recovery prompt")
                                                          : QStringLiteral("MIDI alert");
}

// Whether the screen shows the box's own picture where the box is: it is in front. The
// photograph is of the monitor the box is on.
bool showsInFront(QMessageBox& box, const ServerFrame& frame, const QString& name = {}) {
    QScreen* monitor = QGuiApplication::screenAt(frame.frame().center());
    if (monitor == nullptr) {
        return false;
    }
    const QImage screen = monitor->grabWindow(0).toImage();
    if (!name.isEmpty()) {
        screen.save(
            QDir(shotFolder).filePath(QStringLiteral("screen-") + name + QStringLiteral(".png")));
    }
    const QImage own = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int seen = 0;
    const std::vector<QPoint> spots{QPoint(own.width() / 2, own.height() - 6),
                                    QPoint(6, own.height() / 2),
                                    QPoint(own.width() - 7, own.height() / 2)};
    for (const QPoint& spot : spots) {
        const QPoint at = frame.content.topLeft() + spot - monitor->geometry().topLeft();
        if (screen.rect().contains(at) &&
            ScreenText::contrast(screen.pixel(at) | 0xFF000000u, own.pixel(spot) | 0xFF000000u) <
                1.15) {
            ++seen;
        }
    }
    return seen == static_cast<int>(spots.size());
}

// Every alert shown stacked above the main window, the topmost in front of it on the screen,
// and each centred on the window within 2 px, on the window's monitor.
void checkAlerts(QWidget& window, const QString& when) {
    const std::optional<ServerFrame> main = settledFrame(window);
    std::vector<QMessageBox*> boxes = shownAlerts();
    check(main.has_value() && !boxes.empty(), when + QStringLiteral(": the main window is framed "
                                                                    "and an alert shown"));
    if (!main || boxes.empty()) {
        return;
    }
    const std::vector<qulonglong> order = stackingOrder();
    const std::optional<int> mainPlace = stackingPlace(window, order);
    QMessageBox* top = nullptr;
    std::optional<ServerFrame> topFrame;
    int topPlace = -1;
    for (QMessageBox* box : boxes) {
        const std::optional<ServerFrame> alert = settledFrame(*box);
        const std::optional<int> place = stackingPlace(*box, order);
        const QString name = alertName(*box);
        if (!alert || !place || !mainPlace) {
            check(false, when + QStringLiteral(": the %1 and the main window are managed and "
                                               "framed")
                                    .arg(name));
            continue;
        }
        check(*place > *mainPlace,
              when + QStringLiteral(": the %1 is stacked above the main window (%2 against %3, "
                                    "bottom 0)")
                         .arg(name)
                         .arg(*place)
                         .arg(*mainPlace));
        const QPoint off = alert->frame().center() - main->content.center();
        const QScreen* alertMonitor = monitorOf(alert->frame());
        const QScreen* windowMonitor = monitorOf(main->frame());
        const QMargins known =
            box->windowHandle() != nullptr ? box->windowHandle()->frameMargins() : QMargins();
        std::printf("alerts: %s %s at %s over the main window %s on %s (%d, %d px from its "
                    "centre); the program has its content at %s, its frame at %s, frame margins "
                    "%d %d %d %d\n",
                    when.toUtf8().constData(), name.toUtf8().constData(),
                    rectText(alert->frame()).toUtf8().constData(),
                    rectText(main->frame()).toUtf8().constData(),
                    monitorName(windowMonitor).toUtf8().constData(), off.x(), off.y(),
                    rectText(box->geometry()).toUtf8().constData(),
                    rectText(box->frameGeometry()).toUtf8().constData(), known.left(), known.top(),
                    known.right(), known.bottom());
        std::fflush(stdout);
        check(std::abs(off.x()) <= 2 && std::abs(off.y()) <= 2 && alertMonitor == windowMonitor &&
                  alertMonitor != nullptr && alertMonitor->geometry().contains(alert->frame()),
              when + QStringLiteral(": the %1 is centred on the main window (%2, %3 px off) and "
                                    "wholly on its monitor %4")
                         .arg(name)
                         .arg(off.x())
                         .arg(off.y())
                         .arg(monitorName(windowMonitor)));
        if (*place > topPlace) {
            topPlace = *place;
            top = box;
            topFrame = alert;
        }
    }
    if (top != nullptr) {
        check(showsInFront(*top, *topFrame, QStringLiteral("alerts-") + when),
              when + QStringLiteral(": the screen shows the %1 in front").arg(alertName(*top)));
        // The alert in front is the one that answers a click or a key.
        const QString name = alertName(*top);
        const QPointer<QMessageBox> front(top);
        check(
            waitUntil(
                [&] {
                    return front.isNull() || (QApplication::activeModalWidget() == front &&
                                              QApplication::activeWindow() == front);
                },
                5000),
            when +
                QStringLiteral(": the %1 in front takes the input and has the keyboard").arg(name));
    }
}

// Clicks the button of the topmost alert that answers it, as a user does.
bool answerTopmost(QWidget& window) {
    const std::vector<qulonglong> order = stackingOrder();
    QMessageBox* top = nullptr;
    int topPlace = -1;
    for (QMessageBox* box : shownAlerts()) {
        const std::optional<int> place = stackingPlace(*box, order);
        if (place && *place > topPlace) {
            topPlace = *place;
            top = box;
        }
    }
    if (top == nullptr || topPlace <= stackingPlace(window, order).value_or(-1)) {
        return false;
    }
    QAbstractButton* answer = nullptr;
    for (QAbstractButton* button : top->buttons()) {
        const QMessageBox::ButtonRole role = top->buttonRole(button);
        if (role == QMessageBox::DestructiveRole || role == QMessageBox::RejectRole) {
            answer = button;
        }
    }
    if (answer == nullptr) {
        return false;
    }
    const QString name = alertName(*top);
    // The box and its button go as the click answers it.
    const QString answerText = answer->text();
    const QPointer<QMessageBox> watched(top);
    // Where a user sees it: the box's own picture on the screen where the window manager has put
    // it, and kept there.
    std::optional<ServerFrame> frame;
    const bool seen = waitUntil(
        [&] {
            if (watched.isNull()) {
                return true;
            }
            frame = settledFrame(*watched);
            return frame && showsInFront(*watched, *frame);
        },
        10000);
    check(seen, QStringLiteral("the %1 is seen in front before it is clicked").arg(name));
    if (!frame || watched.isNull()) {
        return false;
    }
    const QPoint inBox = answer->mapTo(top, answer->rect().center());
    const QPoint at = frame->content.topLeft() + inBox;
    const QWidget* modal = QApplication::activeModalWidget();
    std::printf("alerts: clicking \"%s\" at %d, %d (the program has the box at %d, %d; the "
                "alert taking input is the %s)\n",
                answerText.toUtf8().constData(), at.x(), at.y(), top->geometry().x(),
                top->geometry().y(),
                qobject_cast<const QMessageBox*>(modal) != nullptr
                    ? alertName(*qobject_cast<const QMessageBox*>(modal)).toUtf8().constData()
                    : "none");
    std::fflush(stdout);
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    QTest::qWait(150);
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    const bool gone = waitUntil([&] { return watched.isNull() || !watched->isVisible(); }, 10000);
    check(gone, QStringLiteral("a click on \"%1\" answers the %2").arg(answerText, name));
    return gone;
}

int tourAlerts(TourApp& tour) {
    QMainWindow& window = tour.orsan.mainWindow();
    check(waitUntil([] { return shownAlerts().size() == 2; }, 30000),
          QStringLiteral("the recovery prompt and the MIDI alert are shown"));
    settle();
    checkAlerts(window, QStringLiteral("start"));

    check(QGuiApplication::screens().size() == 2,
          QStringLiteral("the program sees %1 monitors").arg(QGuiApplication::screens().size()));

    for (int answered = 0; answered < 2 && !shownAlerts().empty(); ++answered) {
        if (!answerTopmost(window)) {
            check(false, QStringLiteral("the topmost alert is above the window and answered"));
            break;
        }
        settle();
        if (!shownAlerts().empty()) {
            checkAlerts(window, QStringLiteral("answered-one"));
        }
    }
    check(waitUntil(
              [&] {
                  return shownAlerts().empty() && QApplication::activeModalWidget() == nullptr &&
                         QApplication::activeWindow() == &window;
              },
              10000),
          QStringLiteral("once both are answered the main window is free and has the keyboard"));
    return failures;
}

// --- windows ---

void checkOnMonitor(QWidget& window, const QString& name, const QScreen* monitor) {
    const std::optional<ServerFrame> placed = settledFrame(window);
    if (!placed || monitor == nullptr) {
        check(false, name + QStringLiteral(": framed, with a monitor to be on"));
        return;
    }
    const QRect frame = placed->frame();
    std::printf("windows: %s frame %s on %s; wanted on %s\n", name.toUtf8().constData(),
                rectText(frame).toUtf8().constData(),
                monitorName(monitorOf(frame)).toUtf8().constData(),
                monitorName(monitor).toUtf8().constData());
    std::fflush(stdout);
    check(monitor->availableGeometry().contains(frame),
          name + QStringLiteral(": the frame %1 lies wholly on %2")
                     .arg(rectText(frame), monitorName(monitor)));
}

void closeAndWait(QWidget* window) {
    if (window == nullptr) {
        return;
    }
    const QPointer<QWidget> watched(window);
    window->close();
    waitUntil([&] { return watched.isNull() || !watched->isVisible(); }, 5000);
    settle();
}

QWidget* helpWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // The help window's own view: the main window holds the help window among its own.
        const auto* content = window->findChild<HelpContentView*>();
        if (window->isVisible() && content != nullptr && content->window() == window) {
            return window;
        }
    }
    return nullptr;
}

int tourWindows(TourApp& tour, const QStringList& arguments) {
    OrsanApp& orsan = tour.orsan;
    QMainWindow& main = orsan.mainWindow();
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QScreen* primary = QGuiApplication::primaryScreen();
    check(screens.size() == 2, QStringLiteral("the program sees %1 monitors").arg(screens.size()));
    const QScreen* other =
        screens.size() == 2 ? (screens[0] == primary ? screens[1] : screens[0]) : nullptr;
    const QScreen* corner = QGuiApplication::screenAt(QPoint(0, 0));
    check(corner != nullptr && corner != primary,
          QStringLiteral("the desktop's top-left corner belongs to %1, not to the primary %2")
              .arg(monitorName(corner), monitorName(primary)));
    checkOnMonitor(main, QStringLiteral("main"), primary);
    if (other == nullptr || primary == nullptr) {
        return failures;
    }

    // The user works on the primary monitor.
    const QPoint home = primary->availableGeometry().topLeft() + QPoint(60, 40);
    if (main.frameGeometry().topLeft() != home) {
        main.move(home);
        waitUntil([&] { return main.frameGeometry().topLeft() == home; }, 5000);
        settle();
    }

    orsan.settingsWindow().show(AppLanguage::english);
    QWidget* settings = orsan.settingsWindow().window();
    if (settings != nullptr && QTest::qWaitForWindowExposed(settings)) {
        checkOnMonitor(*settings, QStringLiteral("settings"), primary);
        closeAndWait(settings);
    } else {
        check(false, QStringLiteral("settings shown"));
    }

    tour.model().helpWindows().show(QStringLiteral("01-first-start"), AppLanguage::english);
    QWidget* help = nullptr;
    if (waitUntil([&] { return (help = helpWindow()) != nullptr; }) &&
        QTest::qWaitForWindowExposed(help)) {
        checkOnMonitor(*help, QStringLiteral("help"), primary);
        closeAndWait(help);
    } else {
        check(false, QStringLiteral("help shown"));
    }

    tour.model().movieIntake().openVideos({arguments[3], arguments[4]}, AppLanguage::english);
    QWidget* planner = nullptr;
    if (waitUntil([&] {
            planner = orsan.importPlannerWindow().window();
            return planner != nullptr && planner->isVisible();
        }) &&
        QTest::qWaitForWindowExposed(planner)) {
        checkOnMonitor(*planner, QStringLiteral("planner"), primary);
        closeAndWait(planner);
    } else {
        check(false, QStringLiteral("import planner shown"));
    }

    orsan.aboutWindow().show();
    QWidget* about = orsan.aboutWindow().window();
    if (about != nullptr && QTest::qWaitForWindowExposed(about)) {
        checkOnMonitor(*about, QStringLiteral("about"), primary);
        closeAndWait(about);
    } else {
        check(false, QStringLiteral("about shown"));
    }

    // The main window goes to the other monitor; settings, whose frame is remembered on the
    // primary one, goes back there, and about, which remembers none, follows the main window.
    const QPoint away = other->availableGeometry().topLeft() + QPoint(60, 40);
    main.move(away);
    waitUntil([&] { return main.frameGeometry().topLeft() == away; }, 5000);
    settle();
    checkOnMonitor(main, QStringLiteral("main-moved"), other);
    orsan.settingsWindow().show(AppLanguage::english);
    settings = orsan.settingsWindow().window();
    if (settings != nullptr && QTest::qWaitForWindowExposed(settings)) {
        checkOnMonitor(*settings, QStringLiteral("settings-remembered"), primary);
        closeAndWait(settings);
    } else {
        check(false, QStringLiteral("settings shown again"));
    }
    orsan.aboutWindow().show();
    about = orsan.aboutWindow().window();
    if (about != nullptr && QTest::qWaitForWindowExposed(about)) {
        checkOnMonitor(*about, QStringLiteral("about-moved"), other);
        closeAndWait(about);
    } else {
        check(false, QStringLiteral("about shown again"));
    }
    return failures;
}

// --- remembered ---

const QSize rememberedSize(1240, 881);

// The window's states as the window manager holds them (_NET_WM_STATE).
QString statesOnServer(const QWidget& window) {
    return output(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()),
                                            QStringLiteral("_NET_WM_STATE")});
}

bool holds(const QWidget& window, const char* state) {
    return statesOnServer(window).contains(QStringLiteral("_NET_WM_STATE_") + QLatin1String(state));
}

bool isMaximised(const QWidget& window) {
    return holds(window, "MAXIMIZED_HORZ") || holds(window, "MAXIMIZED_VERT");
}

QString statesText(const QWidget& window) {
    QStringList held;
    for (const char* state : {"MAXIMIZED_HORZ", "MAXIMIZED_VERT", "FULLSCREEN"}) {
        if (holds(window, state)) {
            held << QString::fromLatin1(state).toLower();
        }
    }
    return held.isEmpty() ? QStringLiteral("in no state") : held.join(QStringLiteral(" and "));
}

int menuBarHeight(const QMainWindow& window) {
    const QWidget* bar = window.menuWidget();
    return bar != nullptr && bar->isVisible() ? bar->height() : 0;
}

// A resize the user makes through the window manager (xdotool asks it as a pager does), answered
// and left still long enough for a report to be in.
void userResize(const QWidget& window, QSize size) {
    xdotool({QStringLiteral("windowsize"), QString::number(window.winId()),
             QString::number(size.width()), QString::number(size.height())});
    (void)settledFrame(window);
    QTest::qWait(1000);
}

// The size the window has as its own after the user asked for `asked`: along an axis the window
// manager holds maximised, the one it had (`before`).
QSize ownSizeAfterResize(const QWidget& window, QSize asked, QSize before) {
    const bool fullScreen = holds(window, "FULLSCREEN");
    return QSize(fullScreen || holds(window, "MAXIMIZED_HORZ") ? before.width() : asked.width(),
                 fullScreen || holds(window, "MAXIMIZED_VERT") ? before.height() : asked.height());
}

// The window manager takes the window out of maximised, as for the user's click on its title bar.
void leaveMaximised(const QWidget& window) {
    askState(window, false, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
}

QSizeF storedSize(UserDefaults& defaults) {
    return QSizeF(defaults.plainReal(QStringLiteral("LastWindowContentWidth")),
                  defaults.plainReal(QStringLiteral("LastWindowContentHeight")));
}

void rememberLargeSize() {
    UserDefaults& defaults = UserDefaults::standard();
    (void)defaults.set(QStringLiteral("DefaultWindowSize"), QStringLiteral("rememberLast"));
    (void)defaults.set(QStringLiteral("LastWindowContentWidth"),
                       static_cast<double>(rememberedSize.width()));
    (void)defaults.set(QStringLiteral("LastWindowContentHeight"),
                       static_cast<double>(rememberedSize.height()));
}

// The edges the window manager says it has tiled the window against (GNOME's writes them as
// _GTK_EDGE_CONSTRAINTS: per edge from the top, clockwise, a bit for an edge held, then one for an
// edge the user may move); none where it says nothing.
QString tiledEdges(const QWidget& window) {
    const std::vector<int> numbers = propertyNumbers(
        output(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()),
                                         QStringLiteral("_GTK_EDGE_CONSTRAINTS")}));
    if (numbers.size() != 1) {
        return {};
    }
    QStringList edges;
    const char* const names[] = {"top", "right", "bottom", "left"};
    for (int edge = 0; edge < 4; ++edge) {
        if ((numbers[0] & (1 << (2 * edge))) != 0) {
            edges << QLatin1String(names[edge]);
        }
    }
    return edges.join(QStringLiteral(", "));
}

// The user tiles the window to a half of the screen with the desktop's keys: the size the desktop
// gives it there is not the window's own, and the remembered size stays `own`.
void checkTiled(TourApp& tour, QMainWindow& main, const QString& keys, QSizeF own) {
    main.activateWindow();
    waitUntil([&] { return QApplication::activeWindow() == &main; }, 5000);
    xdotool({QStringLiteral("key"), keys});
    const bool tiled = waitUntil([&] { return !tiledEdges(main).isEmpty(); }, 10000);
    const std::optional<ServerFrame> frame = settledFrame(main);
    // Long enough for a size report (a quarter of a second after the last change) to be in.
    QTest::qWait(1500);
    const QSizeF stored = storedSize(tour.defaults);
    std::printf("remembered: tiled with %s: content %s, against the edges %s, %s; remembered %g × "
                "%g\n",
                keys.toUtf8().constData(),
                frame ? rectText(frame->content).toUtf8().constData() : "none",
                tiledEdges(main).toUtf8().constData(), statesText(main).toUtf8().constData(),
                stored.width(), stored.height());
    std::fflush(stdout);
    check(tiled, QStringLiteral("the desktop tiles the window with %1").arg(keys));
    check(stored == own,
          QStringLiteral("the remembered size stays the window's own %1 × %2 while the desktop "
                         "tiles it (now %3 × %4)")
              .arg(own.width())
              .arg(own.height())
              .arg(stored.width())
              .arg(stored.height()));
}

int tourRemembered(TourApp& tour, const QString& tileKeys) {
    QMainWindow& main = tour.orsan.mainWindow();
    const std::optional<ServerFrame> placed = settledFrame(main);
    // Long enough for a size report (a quarter of a second after the last change) to be in.
    QTest::qWait(1500);
    const std::optional<ServerFrame> still = settledFrame(main);
    check(placed.has_value() && placed->decoration.top() > 0 && still == placed,
          QStringLiteral("the main window is framed and stays"));
    if (!still) {
        return failures;
    }
    const QRect area = workArea();
    const QRect frame = still->frame();
    std::printf("remembered: content %s frame %s (title bar %d) on the work area %s; the program "
                "holds content %s frame %s\n",
                rectText(still->content).toUtf8().constData(), rectText(frame).toUtf8().constData(),
                still->decoration.top(), rectText(area).toUtf8().constData(),
                rectText(main.geometry()).toUtf8().constData(),
                rectText(main.frameGeometry()).toUtf8().constData());
    std::fflush(stdout);
    check(area.contains(frame),
          QStringLiteral("the frame %1 lies on the work area %2 (%3 px off above, %4 below)")
              .arg(rectText(frame), rectText(area))
              .arg(std::max(0, area.top() - frame.top()))
              .arg(std::max(0, frame.bottom() - area.bottom())));
    const bool tooTall =
        rememberedSize.height() + still->decoration.top() + still->decoration.bottom() >
        area.height();
    check(!tooTall || frame.height() >= area.height() - 2,
          QStringLiteral("the frame is as tall as the work area leaves room for (%1 of %2 px)")
              .arg(frame.height())
              .arg(area.height()));
    const QSizeF stored = storedSize(tour.defaults);
    std::printf("remembered: the desktop holds the window %s\n",
                statesText(main).toUtf8().constData());
    check(stored == QSizeF(rememberedSize),
          QStringLiteral("the remembered size stays %1 × %2 (now %3 × %4)")
              .arg(rememberedSize.width())
              .arg(rememberedSize.height())
              .arg(stored.width())
              .arg(stored.height()));

    // The user makes the window smaller: its own size is the one to remember, along the axes
    // where the desktop gives it that size. A desktop may keep it maximised one way, or refuse
    // the resize of a maximised window.
    // The menu bar inside the window is not the content the program remembers.
    const int chrome = menuBarHeight(main);
    const QSize asked(900, 500 - chrome);
    userResize(main, QSize(900, 500));
    const QSize expected = ownSizeAfterResize(main, asked, rememberedSize);
    const bool held = isMaximised(main);
    check(waitUntil([&] { return storedSize(tour.defaults) == QSizeF(expected); }, 5000),
          QStringLiteral("the remembered size is the window's own %1 × %2 after the user's resize "
                         "to 900 × 500, the desktop holding it %3 (now %4 × %5)")
              .arg(expected.width())
              .arg(expected.height())
              .arg(statesText(main))
              .arg(storedSize(tour.defaults).width())
              .arg(storedSize(tour.defaults).height()));
    if (held) {
        // As the user does from the title bar: the window leaves the state, then is resized.
        leaveMaximised(main);
        check(waitUntil([&] { return !isMaximised(main); }, 10000),
              QStringLiteral("the desktop takes the window out of maximised"));
        (void)settledFrame(main);
        QTest::qWait(1000);
        userResize(main, QSize(900, 500));
    }
    const bool stored900 =
        waitUntil([&] { return storedSize(tour.defaults) == QSizeF(asked); }, 10000);
    std::printf("remembered: after the user's resize the program holds content %s\n",
                rectText(main.geometry()).toUtf8().constData());
    check(stored900, QStringLiteral("a size the user gives is remembered (%1 × %2)")
                         .arg(storedSize(tour.defaults).width())
                         .arg(storedSize(tour.defaults).height()));
    if (!tileKeys.isEmpty()) {
        checkTiled(tour, main, tileKeys, QSizeF(asked));
    }
    return failures;
}

// The next start after "remembered": the window comes back at the size the user gave it, and
// the desktop keeps it there.
int tourComeBack(TourApp& tour) {
    QMainWindow& main = tour.orsan.mainWindow();
    const std::optional<ServerFrame> placed = settledFrame(main);
    QTest::qWait(1500);
    const QSizeF stored = storedSize(tour.defaults);
    std::printf("comeback: content %s, the desktop holding it %s, remembered %g × %g\n",
                placed ? rectText(placed->content).toUtf8().constData() : "none",
                statesText(main).toUtf8().constData(), stored.width(), stored.height());
    check(placed && placed->content.size() == QSize(900, 500),
          QStringLiteral("the window comes back at 900 × 500 (%1)")
              .arg(placed ? rectText(placed->content) : QStringLiteral("none")));
    // The menu bar inside the window is not the content the program remembers.
    const QSizeF asked(900, 500 - menuBarHeight(main));
    check(stored == asked, QStringLiteral("the remembered content stays %1 × %2 (%3 × %4)")
                               .arg(asked.width())
                               .arg(asked.height())
                               .arg(stored.width())
                               .arg(stored.height()));
    return failures;
}

// --- first start ---

// A first start with nothing remembered: the user maximises the window down the screen, then
// narrows it to 800: while the desktop holds it maximised down, the width the user gave it and the
// height the window had are remembered. A desktop that takes the window out of maximised as it is
// resized (jwm, xfwm4) leaves it a size of its own, which is remembered instead. Prints the content
// the next start is to come back at: "firststart: comes back at W × H".
int tourFirstStart(TourApp& tour) {
    QMainWindow& main = tour.orsan.mainWindow();
    const std::optional<ServerFrame> placed = settledFrame(main);
    QTest::qWait(1500);
    check(placed.has_value() && storedSize(tour.defaults).isNull(),
          QStringLiteral("the main window is framed with nothing remembered (%1 × %2)")
              .arg(storedSize(tour.defaults).width())
              .arg(storedSize(tour.defaults).height()));
    if (!placed) {
        return failures;
    }
    const QSize own = placed->content.size();
    const int chrome = menuBarHeight(main);
    // As for the user's click on the title bar's button that maximises a window down.
    askState(main, true, "_NET_WM_STATE_MAXIMIZED_VERT");
    const bool maximised = waitUntil([&] { return holds(main, "MAXIMIZED_VERT"); }, 10000);
    check(maximised,
          QStringLiteral("the desktop maximises the window down (%1)").arg(statesText(main)));
    if (!maximised) {
        return failures;
    }
    (void)settledFrame(main);
    QTest::qWait(1000);
    const std::optional<ServerFrame> tall = serverFrame(main);
    userResize(main, QSize(800, tall ? tall->content.height() : own.height()));
    const std::optional<ServerFrame> narrowed = settledFrame(main);
    if (!narrowed) {
        check(false, QStringLiteral("the window is framed after the user's resize"));
        return failures;
    }
    const bool stillHeld = holds(main, "MAXIMIZED_VERT");
    const QSize comesBack = stillHeld ? QSize(800, own.height()) : narrowed->content.size();
    const QSizeF expected(comesBack.width(), comesBack.height() - chrome);
    const bool stored = waitUntil([&] { return storedSize(tour.defaults) == expected; }, 10000);
    std::printf("firststart: shown at content %d × %d; maximised down and narrowed: content %s, "
                "%s; remembered %g × %g\n",
                own.width(), own.height(), rectText(narrowed->content).toUtf8().constData(),
                statesText(main).toUtf8().constData(), storedSize(tour.defaults).width(),
                storedSize(tour.defaults).height());
    std::printf("firststart: %s\n",
                stillHeld ? "the desktop keeps the window maximised down as it is narrowed"
                          : "the desktop takes the window out of maximised as it is resized");
    std::printf("firststart: comes back at %d × %d\n", comesBack.width(), comesBack.height());
    std::fflush(stdout);
    check(stored, QStringLiteral("the remembered size is the window's own, %1 × %2 (now %3 × %4)")
                      .arg(expected.width())
                      .arg(expected.height())
                      .arg(storedSize(tour.defaults).width())
                      .arg(storedSize(tour.defaults).height()));
    // The program quits with the window as it is.
    return failures;
}

// The start after "firststart": the window comes back at the content `expected`.
int tourFirstComeBack(TourApp& tour, QSize expected) {
    QMainWindow& main = tour.orsan.mainWindow();
    const std::optional<ServerFrame> placed = settledFrame(main);
    QTest::qWait(1500);
    std::printf("firstcomeback: content %s, the desktop holding it %s, remembered %g × %g\n",
                placed ? rectText(placed->content).toUtf8().constData() : "none",
                statesText(main).toUtf8().constData(), storedSize(tour.defaults).width(),
                storedSize(tour.defaults).height());
    std::fflush(stdout);
    check(placed && placed->content.size() == expected,
          QStringLiteral("the window comes back at the size it was left at, %1 × %2 (%3)")
              .arg(expected.width())
              .arg(expected.height())
              .arg(placed ? rectText(placed->content) : QStringLiteral("none")));
    return failures;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    OrsanApp::nameApplication();
    const QStringList arguments = QApplication::arguments();
    if (!takeArguments(arguments, 5,
                       "orsan_monitor_tour alerts|windows|remembered|comeback|firststart|"
                       "firstcomeback SHOTS MOVIE MOVIE [TILE-KEYS|SIZE]")) {
        return 100;
    }
    const QString mode = arguments[1];
    for (const QScreen* screen : QGuiApplication::screens()) {
        std::printf("monitor: %s%s\n", monitorName(screen).toUtf8().constData(),
                    screen == QGuiApplication::primaryScreen() ? " primary" : "");
    }
    if (mode == QStringLiteral("remembered")) {
        rememberLargeSize();
    }
    TourApp tour;
    int result = 100;
    if (mode == QStringLiteral("alerts")) {
        result = tourAlerts(tour);
    } else if (mode == QStringLiteral("windows")) {
        result = tourWindows(tour, arguments);
    } else if (mode == QStringLiteral("remembered")) {
        result = tourRemembered(tour, arguments.value(5));
    } else if (mode == QStringLiteral("comeback")) {
        result = tourComeBack(tour);
    } else if (mode == QStringLiteral("firststart")) {
        result = tourFirstStart(tour);
    } else if (mode == QStringLiteral("firstcomeback")) {
        const QStringList size = arguments.value(5).split(u'x');
        result = tourFirstComeBack(tour, QSize(size.value(0).toInt(), size.value(1).toInt()));
    }
    std::printf("tour done failures=%d\n", failures);
    std::fflush(stdout);
    return result;
}
