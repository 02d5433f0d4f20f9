// The application as the orsan program builds it, on a desktop with the window manager the test
// starts, judged from the stacking the X server holds, screen photographs and the keyboard's
// focus (the window the X server sends the keys to, and the one the program hands them to: a
// window has the keyboard where both are it):
//
//   floating    "Always on Top" on: settings, help, about, the import planner and the movie panel
//               open above the main window, in front of it on the screen and with the keyboard,
//               and stay in front of it when the main window is clicked, once and again; ticking
//               "Always on Top" in the settings window leaves that window in front, and the next
//               click on it lands in it.
//   question    two monitors, the floating main window on the one that is not the primary, a
//               project with unsaved changes open, another program active on the primary: a
//               project handed over by a second launch asks its unsaved-changes question over
//               the main window, centred on it on its monitor, stacked above it and seen in
//               front; Cancel answers it.
//   fullscreen  "Full Screen" as the default window size and no movie: Escape leaves full
//               screen, F11 enters and leaves it, View ▸ Full Screen enters it, the settings
//               window opens over the full-screen window and Escape closes it first.
//   kinds       help, settings and the import planner, with the main window as it is and then
//               floating: each is a window of its own kind, as the window manager holds it: in
//               its list of windows for a taskbar and not left out of it, not owned by another
//               window, minimisable and (help, the planner) maximisable; it stays in front of the
//               floating main window clicked twice; minimised, it alone goes (the main window
//               stays), and the Help command (Ctrl+?) and the settings command (Ctrl+,) bring
//               help and settings back. With the main window floating and help maximised, the
//               main window brought forward from the taskbar has the keyboard and is in view;
//               the main window minimised and brought back takes neither a shown help window nor
//               one the user minimised with it.
//   keyboard    "Always on Top" on, help, settings and the planner each open: the main window
//               clicked, brought forward from the taskbar, minimised and brought back has the
//               keyboard with the companion in front of it; with help open the settings command
//               then opens settings; a desktop that lifts the main window over help again and
//               again is answered a few times, then left to it; help the user minimised stays so.
//   companions  help and settings opened from the main window in full screen, help maximised
//               over the floating main window, taken out of maximised and brought back from the
//               taskbar: each in view with the keyboard.
//   turns       the main window in full screen ("turns-floating": and "Always on Top"): help and
//               settings opened by their keys and the planner come forward with the keyboard and
//               Escape closes each; the main window brought forward with help open asks a question
//               (Diagnostics ▸ Reveal Log), which is in view above help with the keyboard, as is
//               the same question asked from the settings window in front of it; another
//               program's window brought forward beside it with help and settings open is in view
//               and a click lands in it (without "Always on Top"); Escape, F11 and F11 with help
//               and settings open leave the keyboard in the main window and the companions at its
//               level; the question again, the main window out of full screen.
//
// Arguments: MODE SHOTS MOVIE MOVIE. Every check is printed as "ok: …" or "FAIL: …"; the exit
// code is the number of failed checks.
#include "Model/AppModel.h"
#include "Platform/UserDefaults.h"
#include "UI/About/AboutWindowController.h"
#include "UI/Help/HelpContentView.h"
#include "UI/ImportPlanner/ImportPlannerWindowController.h"
#include "UI/MainWindow/OrsanMenuBar.h"
#include "UI/OrsanApp.h"
#include "UI/Settings/SettingToggle.h"
#include "UI/Settings/SettingsTabBar.h"
#include "UI/Settings/SettingsWindow.h"
#include "UI/Settings/SettingsWindowController.h"
#include "UI/Settings/SettingsWindowView.h"
#include "support/ScreenText.h"
#include "support/ServerFrames.h"
#include "support/TourApp.h"
#include "support/TourChecks.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

using namespace ServerFrames;
using namespace TourChecks;

namespace {

void xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(5000);
}

void clickAt(QPoint at) {
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    QTest::qWait(150);
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

void pressKey(const QString& key) {
    xdotool({QStringLiteral("key"), key});
    QTest::qWait(300);
}

QString windowName(const QWidget* window) {
    if (window == nullptr) {
        return QStringLiteral("no window of the program");
    }
    const QString title = window->windowTitle();
    return QString::fromLatin1(window->metaObject()->className()) +
           (title.isEmpty() ? QString() : QStringLiteral(" \"") + title + u'"');
}

QString activeName() {
    return windowName(QApplication::activeWindow());
}

// The program's window whose frame holds the X server's input focus: the one the server sends
// the keys to. None when the keys go to another program's window or to none.
QWidget* xFocusWindow() {
    const std::optional<qulonglong> focused = focusedTopLevel();
    if (!focused) {
        return nullptr;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->internalWinId() != 0 &&
            topLevelOnServer(window->internalWinId()) == focused) {
            return window;
        }
    }
    return nullptr;
}

// Where the keys go: the window the X server sends them to, and the window the program holds
// active, which it hands every key it receives.
QString keyboardPlace() {
    const QWidget* focused = xFocusWindow();
    const QString server = focused != nullptr  ? windowName(focused)
                           : focusedTopLevel() ? QStringLiteral("another program's window")
                                               : QStringLiteral("no window");
    return QStringLiteral("the X focus in %1, the program's active window %2")
        .arg(server, activeName());
}

// The keys go to the window: the X server sends them to it, and the program hands them to it.
bool keyboardIn(const QWidget& window) {
    return QApplication::activeWindow() == &window && xFocusWindow() == &window;
}

// The window gets the keyboard and keeps it: a window manager that hands the keyboard on does so
// a moment after it gave it.
bool holdsKeyboard(const QWidget& window) {
    if (!waitUntil([&] { return keyboardIn(window); }, 5000)) {
        return false;
    }
    settle();
    QTest::qWait(600);
    return keyboardIn(window);
}

// Of the window's content where it lies over `over`, the share of pixels the screen shows as the
// window itself paints them: 1 when it is wholly in front there, about 0 when something covers it.
double shownShare(QWidget& window, const QRect& content, const QRect& over) {
    const QRect looked = content.intersected(over);
    if (looked.isEmpty()) {
        return 0;
    }
    QScreen* screen = QGuiApplication::screenAt(looked.center());
    if (screen == nullptr) {
        return 0;
    }
    const QImage shown = screen->grabWindow(0).toImage();
    const QImage own = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int same = 0;
    int count = 0;
    for (int y = looked.top(); y <= looked.bottom(); y += 5) {
        for (int x = looked.left(); x <= looked.right(); x += 5) {
            const QPoint inWindow = QPoint(x, y) - content.topLeft();
            const QPoint onScreen = QPoint(x, y) - screen->geometry().topLeft();
            if (!own.rect().contains(inWindow) || !shown.rect().contains(onScreen)) {
                continue;
            }
            ++count;
            if (ScreenText::contrast(own.pixel(inWindow) | 0xFF000000u,
                                     shown.pixel(onScreen) | 0xFF000000u) < 1.1) {
                ++same;
            }
        }
    }
    return count == 0 ? 0 : static_cast<double>(same) / count;
}

// The share shownShare measures once the screen shows the window wholly in front there, or after
// as long as a user would wait for it: a compositing window manager (Mutter, KWin) puts a
// window's picture on the screen a moment after the X server stacks it, later still on a busy
// machine.
double shownShareOnceSettled(QWidget& window, const QRect& content, const QRect& over) {
    double share = 0;
    waitUntil(
        [&] {
            share = shownShare(window, content, over);
            return share >= 0.95;
        },
        10000);
    return share;
}

// The window stacked above the main window by the X server, the screen showing it in front of
// the main window where it covers it, and (when asked) the keyboard in it.
void checkInFront(QWidget& window, QWidget& main, const QString& what, bool hasKeyboard) {
    const std::optional<ServerFrame> frame = settledFrame(window);
    const std::optional<ServerFrame> mainFrame = settledFrame(main);
    if (!frame || !mainFrame) {
        check(false, what + QStringLiteral(": the window and the main window are framed"));
        return;
    }
    const std::vector<qulonglong> order = serverStacking();
    const std::optional<int> place = serverStackingPlace(window, order);
    const std::optional<int> mainPlace = serverStackingPlace(main, order);
    const double share = shownShareOnceSettled(window, frame->content, mainFrame->frame());
    const bool keyboard = !hasKeyboard || waitUntil([&] { return keyboardIn(window); }, 5000);
    std::printf("stacking: %s: at %s, stacked %d against the main window's %d (bottom 0); %.0f %% "
                "of it over the main window seen in front; %s\n",
                what.toUtf8().constData(), rectText(frame->frame()).toUtf8().constData(),
                place.value_or(-1), mainPlace.value_or(-1), share * 100,
                keyboardPlace().toUtf8().constData());
    std::fflush(stdout);
    check(place && mainPlace && *place > *mainPlace,
          what + QStringLiteral(": stacked above the main window (%1 against %2)")
                     .arg(place.value_or(-1))
                     .arg(mainPlace.value_or(-1)));
    check(share >= 0.95, what + QStringLiteral(": seen in front of the main window (%1 %)")
                                    .arg(share * 100, 0, 'f', 0));
    if (hasKeyboard) {
        check(keyboard, what + QStringLiteral(": has the keyboard (%1)").arg(keyboardPlace()));
    }
}

// A point of the main window's content that the window does not cover: its left or right margin,
// halfway down.
std::optional<QPoint> mainBeside(QWidget& window, QWidget& main) {
    const std::optional<ServerFrame> frame = settledFrame(window);
    const std::optional<ServerFrame> mainFrame = settledFrame(main);
    if (!frame || !mainFrame) {
        return std::nullopt;
    }
    const QRect content = mainFrame->content;
    const int y = content.center().y();
    for (const int x : {content.left() + 20, content.right() - 20}) {
        if (!frame->frame().adjusted(-10, -10, 10, 10).contains(QPoint(x, y))) {
            return QPoint(x, y);
        }
    }
    return std::nullopt;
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

QWidget* shownWindow(const std::function<bool(QWidget&)>& which) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && which(*window)) {
            return window;
        }
    }
    return nullptr;
}

QWidget* waitForWindow(const std::function<bool(QWidget&)>& which) {
    QWidget* found = nullptr;
    waitUntil([&] { return (found = shownWindow(which)) != nullptr; });
    if (found != nullptr && !QTest::qWaitForWindowExposed(found)) {
        return nullptr;
    }
    return found;
}

// Settings, help and the import planner as their commands open them, once the window system shows
// them; none where one does not show.
QWidget* openSettings(TourApp& tour) {
    tour.orsan.settingsWindow().show(AppLanguage::english);
    QWidget* window = tour.orsan.settingsWindow().window();
    return window != nullptr && QTest::qWaitForWindowExposed(window) ? window : nullptr;
}

QWidget* openHelp(TourApp& tour) {
    tour.model().helpWindows().show(QStringLiteral("01-first-start"), AppLanguage::english);
    return waitForWindow([](QWidget& w) {
        // Its own view: the main window holds the help window among its own.
        const auto* content = w.findChild<HelpContentView*>();
        return content != nullptr && content->window() == &w;
    });
}

QWidget* openPlanner(TourApp& tour, const QStringList& movies) {
    tour.model().movieIntake().openVideos(movies, AppLanguage::english);
    QWidget* window = nullptr;
    waitUntil([&] {
        window = tour.orsan.importPlannerWindow().window();
        return window != nullptr && window->isVisible();
    });
    return window != nullptr && QTest::qWaitForWindowExposed(window) ? window : nullptr;
}

// The main window framed, in the middle of its monitor, and floating above other programs.
bool floatingMainWindow(TourApp& tour) {
    QMainWindow& main = tour.orsan.mainWindow();
    if (!tour.model().mainWindow().alwaysOnTop()) {
        tour.model().mainWindow().setAlwaysOnTop(true);
    }
    const bool framed = settledFrame(main).has_value();
    const QString state =
        output(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(main.winId()),
                                         QStringLiteral("_NET_WM_STATE")});
    check(framed && state.contains(QStringLiteral("_NET_WM_STATE_ABOVE")),
          QStringLiteral("the main window is framed and floats (%1)").arg(state.trimmed()));
    return framed;
}

// --- floating ---

int tourFloating(TourApp& tour, const QStringList& arguments) {
    OrsanApp& orsan = tour.orsan;
    AppModel& model = tour.model();
    QMainWindow& main = orsan.mainWindow();
    if (!floatingMainWindow(tour)) {
        return failures;
    }
    struct Opened {
        QString name;
        std::function<QWidget*()> open;
        // A window-modal panel blocks the main window: it takes no click then.
        bool mainTakesClicks;
    };
    const std::vector<Opened> windows{
        {QStringLiteral("settings"), [&] { return openSettings(tour); }, true},
        {QStringLiteral("help"), [&] { return openHelp(tour); }, true},
        {QStringLiteral("about"),
         [&] {
             orsan.aboutWindow().show();
             QWidget* window = orsan.aboutWindow().window();
             return window != nullptr && QTest::qWaitForWindowExposed(window) ? window : nullptr;
         },
         true},
        {QStringLiteral("import planner"),
         [&] {
             return openPlanner(tour, {arguments[3], arguments[4]});
         },
         true},
        {QStringLiteral("movie panel"),
         [&] {
             model.movieIntake().chooseVideo(AppLanguage::english);
             return waitForWindow(
                 [](QWidget& w) { return qobject_cast<QFileDialog*>(&w) != nullptr; });
         },
         false},
    };
    for (const Opened& opened : windows) {
        QWidget* window = opened.open();
        check(window != nullptr, opened.name + QStringLiteral(" shown"));
        if (window == nullptr) {
            continue;
        }
        const QPointer<QWidget> watched(window);
        settle();
        checkInFront(*window, main, opened.name + QStringLiteral(" opened"), true);
        screenshot(QStringLiteral("floating-") + opened.name);
        if (opened.mainTakesClicks) {
            const std::optional<QPoint> beside = mainBeside(*window, main);
            check(beside.has_value(),
                  opened.name + QStringLiteral(": the main window shows beside it"));
            if (beside) {
                clickAt(*beside);
                const bool toMain =
                    waitUntil([&] { return QApplication::activeWindow() == &main; }, 5000);
                check(toMain, opened.name + QStringLiteral(": a click on the main window gives it "
                                                           "the keyboard (it is in %1)")
                                                .arg(activeName()));
                settle();
                if (watched) {
                    checkInFront(*watched, main,
                                 opened.name + QStringLiteral(" after a click on the main window"),
                                 false);
                }
                // A click on the main window while it has the keyboard: desktops lift it again.
                clickAt(*beside);
                settle();
                if (watched) {
                    checkInFront(*watched, main,
                                 opened.name +
                                     QStringLiteral(" after a second click on the main window"),
                                 false);
                }
            }
        }
        closeAndWait(watched);
    }

    // "Always on Top" ticked in the settings window: the window stays in front, and the next
    // click on it lands in it.
    model.mainWindow().setAlwaysOnTop(false);
    settle();
    orsan.settingsWindow().show(AppLanguage::english);
    QWidget* settings = orsan.settingsWindow().window();
    if (settings == nullptr || !QTest::qWaitForWindowExposed(settings)) {
        check(false, QStringLiteral("settings shown again"));
        return failures;
    }
    settle();
    QCheckBox* onTop = nullptr;
    for (SettingToggle* toggle : settings->findChildren<SettingToggle*>()) {
        if (toggle->isVisible() &&
            toggle->titleLabel()->text() == QStringLiteral("Always on Top")) {
            onTop = toggle->checkBox();
        }
    }
    check(onTop != nullptr, QStringLiteral("the settings window shows \"Always on Top\""));
    if (onTop == nullptr) {
        return failures;
    }
    settledFrame(*settings);
    clickAt(onTop->mapToGlobal(QPoint(onTop->height() / 2, onTop->height() / 2)));
    check(waitUntil([&] { return model.mainWindow().alwaysOnTop(); }, 5000),
          QStringLiteral("a click on \"Always on Top\" ticks it"));
    settle();
    checkInFront(*settings, main,
                 QStringLiteral("settings after \"Always on Top\" was ticked in it"), true);
    screenshot(QStringLiteral("floating-ticked"));
    auto* view = settings->findChild<SettingsWindowView*>();
    QPushButton* timecode =
        view != nullptr ? view->tabBar()->button(SettingsTab::timecode) : nullptr;
    if (timecode == nullptr) {
        check(false, QStringLiteral("the settings window has its Timecode tab"));
        return failures;
    }
    clickAt(timecode->mapToGlobal(timecode->rect().center()));
    const bool landed = waitUntil(
        [&] { return orsan.settingsWindow().selection().tab() == SettingsTab::timecode; }, 5000);
    check(landed && QApplication::activeWindow() == settings,
          QStringLiteral("the next click lands in the settings window: its Timecode tab is chosen "
                         "(the keyboard in %1)")
              .arg(activeName()));
    return failures;
}

// --- kinds ---

QString property(const QWidget& window, const char* name) {
    return output(QStringLiteral("xprop"),
                  {QStringLiteral("-id"), QString::number(window.winId()), QLatin1String(name)})
        .trimmed();
}

// Whether the window manager shows the window on the screen: mapped (not minimised) and
// viewable.
bool viewable(const QWidget& window) {
    return property(window, "WM_STATE").contains(QStringLiteral("Normal")) &&
           output(QStringLiteral("xwininfo"),
                  {QStringLiteral("-id"), QString::number(window.winId())})
               .contains(QStringLiteral("IsViewable"));
}

bool minimised(const QWidget& window) {
    return property(window, "WM_STATE").contains(QStringLiteral("Iconic"));
}

// What the window manager holds of the window's kind, checked: the actions it allows and its
// place in the list a taskbar shows.
void checkKind(const QWidget& window, const QString& what, bool maximisable) {
    const QString actions = property(window, "_NET_WM_ALLOWED_ACTIONS");
    const QString state = property(window, "_NET_WM_STATE");
    // Owned by another of the program's windows; one marked as above its program's windows as a
    // whole (owned by the root window) is listed.
    const std::vector<qulonglong> owners = windowIds(property(window, "WM_TRANSIENT_FOR"));
    static const QRegularExpression rootId(QStringLiteral("Window id: (0x[0-9a-fA-F]+)"));
    const qulonglong root =
        rootId.match(output(QStringLiteral("xwininfo"), {QStringLiteral("-root")}))
            .captured(1)
            .toULongLong(nullptr, 16);
    const bool owned = !owners.empty() && owners.front() != root;
    const std::vector<qulonglong> clients = windowIds(output(
        QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")}));
    const bool listed =
        std::ranges::find(clients, static_cast<qulonglong>(window.winId())) != clients.end();
    QStringList allowed;
    for (const char* action : {"MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"}) {
        if (actions.contains(QStringLiteral("_NET_WM_ACTION_") + QLatin1String(action))) {
            allowed << QString::fromLatin1(action).toLower();
        }
    }
    std::printf("kinds: %s: allows %s; %s; %s\n", what.toUtf8().constData(),
                allowed.isEmpty() ? "none of minimise and maximise"
                                  : allowed.join(QStringLiteral(", ")).toUtf8().constData(),
                !listed ? "not listed"
                : state.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR"))
                    ? "left out of the taskbar"
                    : "listed for the taskbar",
                owned ? "owned by another window" : "owned by none");
    std::fflush(stdout);
    check(actions.contains(QStringLiteral("_NET_WM_ACTION_MINIMIZE")),
          what + QStringLiteral(": the window manager lets it be minimised"));
    if (maximisable) {
        check(actions.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE_HORZ")) &&
                  actions.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE_VERT")),
              what + QStringLiteral(": the window manager lets it be maximised"));
    }
    // A taskbar lists the windows of the window manager's list that are not to be skipped and,
    // some (jwm's), that belong to no other window.
    check(listed && !state.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")) && !owned,
          what + QStringLiteral(": it has a taskbar entry of its own"));
}

// Whether the window lies wholly under one of the program's other windows stacked above it, as
// the X server stacks their frames: the user cannot see it.
bool coveredWhole(const QWidget& window) {
    const std::vector<qulonglong> order = serverStacking();
    const std::optional<int> place = serverStackingPlace(window, order);
    const std::optional<ServerFrame> own = serverFrame(window);
    if (!place || !own) {
        return false;
    }
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other == &window || !other->isVisible()) {
            continue;
        }
        const std::optional<int> otherPlace = serverStackingPlace(*other, order);
        const std::optional<ServerFrame> frame = serverFrame(*other);
        if (otherPlace && frame && *otherPlace > *place && viewable(*other) &&
            frame->frame().contains(own->frame())) {
            return true;
        }
    }
    return false;
}

// The main window floating and help maximised over it, the user reading help: the user brings the
// main window forward from the taskbar. The keyboard goes to the main window, and the main window
// is in view.
void checkBroughtForwardOverMaximisedHelp(QWidget& help, QMainWindow& main) {
    askState(help, true, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
    const bool maximised = waitUntil(
        [&] {
            return property(help, "_NET_WM_STATE")
                       .contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT")) &&
                   property(help, "_NET_WM_STATE")
                       .contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ"));
        },
        5000);
    check(maximised, QStringLiteral("help is maximised"));
    (void)settledFrame(help);
    // The user works in help: it has the keyboard, and the main window is another entry of the
    // taskbar. A taskbar activates a window as a pager does (_NET_ACTIVE_WINDOW, source 2).
    xdotool({QStringLiteral("windowactivate"), QString::number(help.winId())});
    check(waitUntil([&] { return keyboardIn(help); }, 5000),
          QStringLiteral("maximised help has the keyboard (%1)").arg(keyboardPlace()));
    settle();
    xdotool({QStringLiteral("windowactivate"), QString::number(main.winId())});
    const bool keyboard = holdsKeyboard(main);
    const bool hidden = coveredWhole(main);
    std::printf("kinds: the main window brought forward over maximised help: %s; the main window "
                "%s\n",
                keyboardPlace().toUtf8().constData(), hidden ? "covered whole" : "in view");
    std::fflush(stdout);
    check(keyboard && !hidden,
          QStringLiteral("the main window brought forward over maximised help has the keyboard "
                         "and is in view (%1, the main window %2)")
              .arg(keyboardPlace(),
                   hidden ? QStringLiteral("covered whole") : QStringLiteral("in view")));
    askState(help, false, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
    waitUntil(
        [&] { return !property(help, "_NET_WM_STATE").contains(QStringLiteral("MAXIMIZED")); },
        5000);
    (void)settledFrame(help);
}

// The main window minimised and brought back from the taskbar: help goes and comes on its own.
// `helpMinimised`: whether the user minimised help before.
void checkMainMinimisedAndBack(QWidget& help, QMainWindow& main, bool helpMinimised,
                               const QString& what) {
    xdotool({QStringLiteral("windowminimize"), QString::number(main.winId())});
    const bool gone = waitUntil([&] { return minimised(main); }, 5000);
    settle();
    const bool helpStayed = helpMinimised ? minimised(help) : viewable(help);
    xdotool({QStringLiteral("windowactivate"), QString::number(main.winId())});
    const bool back = waitUntil([&] { return viewable(main); }, 5000);
    settle();
    const bool helpAfter = helpMinimised ? minimised(help) : viewable(help);
    std::printf("kinds: %s: the main window minimised and back, help %s, then %s\n",
                what.toUtf8().constData(),
                helpStayed ? (helpMinimised ? "stays minimised" : "stays") : "goes with it",
                helpAfter ? (helpMinimised ? "still minimised" : "still shown")
                          : (helpMinimised ? "back with it" : "gone"));
    std::fflush(stdout);
    check(gone && back, what + QStringLiteral(": the main window is minimised and comes back"));
    check(helpStayed && helpAfter,
          what + QStringLiteral(": help, %1, stays so as the main window is minimised and comes "
                                "back")
                     .arg(helpMinimised ? QStringLiteral("minimised by the user")
                                        : QStringLiteral("shown")));
}

// Presses the keys with the main window holding the keyboard, as the user does after clicking
// it.
void pressOnMain(QMainWindow& main, const QString& keys) {
    main.activateWindow();
    waitUntil([&] { return QApplication::activeWindow() == &main; }, 5000);
    pressKey(keys);
}

int tourKinds(TourApp& tour, const QStringList& arguments) {
    OrsanApp& orsan = tour.orsan;
    AppModel& model = tour.model();
    QMainWindow& main = orsan.mainWindow();
    struct Kind {
        QString name;
        std::function<QWidget*()> open;
        bool maximisable;
        // The keys of the command that shows it; none for the planner, which opens anew.
        QString command;
    };
    const std::vector<Kind> kinds{
        {QStringLiteral("help"), [&] { return openHelp(tour); }, true,
         QStringLiteral("ctrl+question")},
        {QStringLiteral("settings"), [&] { return openSettings(tour); }, false,
         QStringLiteral("ctrl+comma")},
        {QStringLiteral("import planner"),
         [&] {
             return openPlanner(tour, {arguments[3], arguments[4]});
         },
         true, QString()},
    };
    for (const bool floating : {false, true}) {
        model.mainWindow().setAlwaysOnTop(floating);
        settle();
        const QString level = floating ? QStringLiteral(" (floating main window)") : QString();
        for (const Kind& kind : kinds) {
            const QString what = kind.name + level;
            QWidget* window = kind.open();
            check(window != nullptr, what + QStringLiteral(": shown"));
            if (window == nullptr) {
                continue;
            }
            const QPointer<QWidget> watched(window);
            (void)settledFrame(*window);
            checkKind(*window, what, kind.maximisable);
            if (floating) {
                // Clicked twice, the floating main window still never covers it.
                const std::optional<QPoint> beside = mainBeside(*window, main);
                for (int click = 1; beside && watched && click <= 2; ++click) {
                    clickAt(*beside);
                    settle();
                    checkInFront(
                        *watched, main,
                        what + QStringLiteral(" after click %1 on the main window").arg(click),
                        false);
                }
                if (kind.name == QStringLiteral("help") && watched) {
                    checkBroughtForwardOverMaximisedHelp(*watched, main);
                    checkMainMinimisedAndBack(*watched, main, false, what);
                }
            }
            xdotool({QStringLiteral("windowminimize"), QString::number(window->winId())});
            const bool gone = waitUntil([&] { return watched && minimised(*watched); }, 5000);
            settle();
            const bool mainStays = viewable(main);
            std::printf("kinds: %s minimised: %s; the main window %s\n", what.toUtf8().constData(),
                        gone ? "minimised" : "not minimised", mainStays ? "stays" : "went with it");
            std::fflush(stdout);
            check(gone && mainStays,
                  what + QStringLiteral(": minimised on its own, the main window stays"));
            if (floating && kind.name == QStringLiteral("help") && gone && mainStays && watched) {
                checkMainMinimisedAndBack(*watched, main, true, what);
            }
            if (!mainStays) {
                // As the user would, from the taskbar.
                main.setWindowState(main.windowState() & ~Qt::WindowMinimized);
                waitUntil([&] { return viewable(main); }, 5000);
            }
            if (!kind.command.isEmpty() && watched) {
                pressOnMain(main, kind.command);
                const bool back = waitUntil(
                    [&] { return watched && viewable(*watched) && keyboardIn(*watched); }, 5000);
                check(back, what + QStringLiteral(": its command brings it back, with the keyboard "
                                                  "(it is %1, %2)")
                                       .arg(watched && minimised(*watched)
                                                ? QStringLiteral("minimised")
                                                : QStringLiteral("not minimised"),
                                            keyboardPlace()));
            }
            closeAndWait(watched);
        }
    }
    return failures;
}

// --- keyboard ---

// Prints a row of the figures and checks it.
void row(const QString& what, bool holds, const QString& seen) {
    std::printf("keyboard: %s: %s (%s)\n", what.toUtf8().constData(), holds ? "right" : "wrong",
                seen.toUtf8().constData());
    std::fflush(stdout);
    check(holds, what + QStringLiteral(" (") + seen + u')');
}

// The companion stacked above the main window by the X server and seen in front of it where it
// covers it.
bool companionInFront(QWidget& window, QWidget& main, QString& seen) {
    const std::optional<ServerFrame> frame = settledFrame(window);
    const std::optional<ServerFrame> mainFrame = settledFrame(main);
    if (!frame || !mainFrame) {
        seen = QStringLiteral("not framed");
        return false;
    }
    const double share = shownShareOnceSettled(window, frame->content, mainFrame->frame());
    const std::vector<qulonglong> order = serverStacking();
    const std::optional<int> place = serverStackingPlace(window, order);
    const std::optional<int> mainPlace = serverStackingPlace(main, order);
    seen = QStringLiteral("stacked %1 against the main window's %2, %3 % seen in front")
               .arg(place.value_or(-1))
               .arg(mainPlace.value_or(-1))
               .arg(share * 100, 0, 'f', 0);
    return place && mainPlace && *place > *mainPlace && share >= 0.95;
}

// The main window got the keyboard by the user's hand: it has it and the companion stays in
// front of it (unless the user minimised it: it stays minimised).
void checkMainTakesKeyboard(QMainWindow& main, QWidget& companion, const QString& what,
                            bool companionMinimised) {
    const bool keyboard = holdsKeyboard(main);
    row(what + QStringLiteral(": the main window has the keyboard"), keyboard, keyboardPlace());
    if (companionMinimised) {
        const bool stays = minimised(companion);
        row(what + QStringLiteral(": the minimised companion stays minimised"), stays,
            stays ? QStringLiteral("minimised") : QStringLiteral("shown"));
        return;
    }
    QString seen;
    const bool inFront = companionInFront(companion, main, seen);
    row(what + QStringLiteral(": the companion stays in front"), inFront, seen);
}

// The settings command pressed where the keyboard is: settings opens with the keyboard.
void checkSettingsCommand(OrsanApp& orsan, const QString& what) {
    pressKey(QStringLiteral("ctrl+comma"));
    QWidget* settings = nullptr;
    const bool opened = waitUntil(
        [&] {
            settings = orsan.settingsWindow().window();
            return settings != nullptr && settings->isVisible() && keyboardIn(*settings);
        },
        5000);
    row(what, opened, keyboardPlace());
    settings = orsan.settingsWindow().window();
    if (settings != nullptr) {
        closeAndWait(settings);
    }
}

// A desktop that lifts the main window over help on its own again and again (here at another
// program's request, each lift a moment after the last): help is stacked above it again, a few
// times, and then the desktop is left to it, so that a desktop that insists is not answered
// without end. Read from each stacking the window manager publishes.
void checkDesktopLiftsAnswered(QWidget& help, QMainWindow& main) {
    QProcess spy;
    spy.start(QStringLiteral("stdbuf"),
              {QStringLiteral("-oL"), QStringLiteral("xprop"), QStringLiteral("-root"),
               QStringLiteral("-spy"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    if (!spy.waitForStarted(5000) || !spy.waitForReadyRead(5000)) {
        check(false, QStringLiteral("the window manager's stacking is watched"));
        return;
    }
    constexpr int times = 8;
    for (int lift = 0; lift < times; ++lift) {
        xdotool({QStringLiteral("windowraise"), QString::number(main.winId())});
        QTest::qWait(700);
    }
    settle();
    spy.kill();
    spy.waitForFinished(3000);
    // Whether the main window lies above help, by each stacking the window manager published, in
    // the order it lists them: EWMH's is from the bottom up, jwm's from the top down. The last one
    // is as the X server stacks the windows now, which tells which.
    std::vector<bool> listedAbove;
    for (const QString& line : QString::fromUtf8(spy.readAllStandardOutput()).split(u'\n')) {
        const std::vector<qulonglong> order = windowIds(line);
        const auto mainPlace = std::ranges::find(order, static_cast<qulonglong>(main.winId()));
        const auto helpPlace = std::ranges::find(order, static_cast<qulonglong>(help.winId()));
        if (mainPlace != order.end() && helpPlace != order.end()) {
            listedAbove.push_back(mainPlace > helpPlace);
        }
    }
    const std::vector<qulonglong> now = serverStacking();
    const std::optional<int> mainNow = serverStackingPlace(main, now);
    const std::optional<int> helpNow = serverStackingPlace(help, now);
    const bool topDown =
        !listedAbove.empty() && mainNow && helpNow && listedAbove.back() != (*mainNow > *helpNow);
    int lifted = 0;
    int answered = 0;
    std::optional<bool> mainOver;
    for (const bool listed : listedAbove) {
        const bool over = listed != topDown;
        // From the first stacking with help above the main window on.
        if (!mainOver && over) {
            continue;
        }
        if (mainOver && over != *mainOver) {
            ++(over ? lifted : answered);
        }
        mainOver = over;
    }
    const QString seen = QStringLiteral("%1 lifts of %2 raises asked, %3 answered")
                             .arg(lifted)
                             .arg(times)
                             .arg(answered);
    if (lifted == 0) {
        // Nothing to answer: the window manager lifts no window at another program's request.
        std::printf("keyboard: a desktop that lifts the main window over help again and again: "
                    "not made (%s)\n",
                    seen.toUtf8().constData());
        std::fflush(stdout);
        return;
    }
    row(QStringLiteral("a desktop that lifts the main window over help again and again: help is "
                       "stacked above it again, and then the desktop is left to it"),
        answered >= 1 && answered < lifted, seen);
}

int tourKeyboard(TourApp& tour, const QStringList& arguments) {
    OrsanApp& orsan = tour.orsan;
    QMainWindow& main = orsan.mainWindow();
    if (!floatingMainWindow(tour)) {
        return failures;
    }
    struct Companion {
        QString name;
        std::function<QWidget*()> open;
    };
    const std::vector<Companion> companions{
        {QStringLiteral("help"), [&] { return openHelp(tour); }},
        {QStringLiteral("settings"), [&] { return openSettings(tour); }},
        {QStringLiteral("import planner"),
         [&] {
             return openPlanner(tour, {arguments[3], arguments[4]});
         }},
    };
    for (const Companion& companion : companions) {
        QWidget* window = companion.open();
        check(window != nullptr, companion.name + QStringLiteral(" shown"));
        if (window == nullptr) {
            continue;
        }
        const QPointer<QWidget> watched(window);
        (void)settledFrame(*window);
        settle();
        const std::optional<QPoint> beside = mainBeside(*window, main);
        check(beside.has_value(),
              companion.name + QStringLiteral(": the main window shows beside it"));
        // A click on the main window beside the companion.
        if (beside && watched) {
            clickAt(*beside);
            checkMainTakesKeyboard(main, *watched, companion.name + QStringLiteral(": click"),
                                   false);
        }
        // The companion, then the main window, brought forward from the taskbar (a taskbar asks
        // as a pager does: _NET_ACTIVE_WINDOW, source 2).
        if (watched) {
            xdotool({QStringLiteral("windowactivate"), QString::number(watched->winId())});
            check(
                waitUntil([&] { return watched && keyboardIn(*watched); }, 5000),
                companion.name +
                    QStringLiteral(" brought forward has the keyboard (%1)").arg(keyboardPlace()));
            settle();
            xdotool({QStringLiteral("windowactivate"), QString::number(main.winId())});
            checkMainTakesKeyboard(main, *watched, companion.name + QStringLiteral(": taskbar"),
                                   false);
            if (companion.name == QStringLiteral("help")) {
                // The keys the user then types go to the main window: the settings command opens
                // settings.
                checkSettingsCommand(orsan,
                                     QStringLiteral("help: Ctrl+, on the main window brought "
                                                    "forward from the taskbar opens "
                                                    "settings with the keyboard"));
            }
        }
        // The main window minimised and brought back from the taskbar.
        if (watched) {
            xdotool({QStringLiteral("windowminimize"), QString::number(main.winId())});
            const bool gone = waitUntil([&] { return minimised(main); }, 5000);
            settle();
            xdotool({QStringLiteral("windowactivate"), QString::number(main.winId())});
            const bool back = waitUntil([&] { return viewable(main); }, 5000);
            check(gone && back,
                  companion.name + QStringLiteral(": the main window is minimised and comes back"));
            if (watched) {
                checkMainTakesKeyboard(main, *watched,
                                       companion.name + QStringLiteral(": restored"), false);
            }
        }
        if (companion.name == QStringLiteral("help") && watched) {
            // With help up and the main window clicked, the settings command opens settings.
            if (beside) {
                clickAt(*beside);
                waitUntil([&] { return QApplication::activeWindow() == &main; }, 5000);
                settle();
                checkSettingsCommand(orsan, QStringLiteral("help: Ctrl+, on the clicked main "
                                                           "window opens settings with the "
                                                           "keyboard"));
            }
            checkDesktopLiftsAnswered(*watched, main);
            if (beside && watched) {
                clickAt(*beside);
                checkMainTakesKeyboard(main, *watched,
                                       QStringLiteral("help: click once the desktop has lifted "
                                                      "the main window over it again and again"),
                                       false);
            }
            // Help the user minimised stays minimised as the main window is clicked and brought
            // forward.
            xdotool({QStringLiteral("windowminimize"), QString::number(watched->winId())});
            const bool gone = waitUntil([&] { return watched && minimised(*watched); }, 5000);
            check(gone, QStringLiteral("help is minimised"));
            settle();
            if (beside && watched) {
                clickAt(*beside);
                checkMainTakesKeyboard(main, *watched, QStringLiteral("help minimised: click"),
                                       true);
            }
            if (watched) {
                xdotool({QStringLiteral("windowactivate"), QString::number(main.winId())});
                checkMainTakesKeyboard(main, *watched, QStringLiteral("help minimised: taskbar"),
                                       true);
            }
        }
        closeAndWait(watched);
    }
    return failures;
}

// --- question ---

// Another program's window, which the user then works in.
struct OtherProgram {
    explicit OtherProgram(QPoint at) {
        process.start(QStringLiteral("xmessage"),
                      {QStringLiteral("-geometry"),
                       QStringLiteral("+%1+%2").arg(at.x()).arg(at.y()),
                       QStringLiteral("Another program, where the user works")});
        process.waitForStarted(5000);
    }
    ~OtherProgram() {
        process.kill();
        process.waitForFinished(3000);
    }
    QProcess process;
};

int tourQuestion(TourApp& tour) {
    OrsanApp& orsan = tour.orsan;
    AppModel& model = tour.model();
    QMainWindow& main = orsan.mainWindow();
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QScreen* primary = QGuiApplication::primaryScreen();
    check(screens.size() == 2, QStringLiteral("the program sees %1 monitors").arg(screens.size()));
    if (screens.size() != 2) {
        return failures;
    }
    const QScreen* other = screens[0] == primary ? screens[1] : screens[0];

    // The main window on the other monitor, floating, with a project that has unsaved changes.
    const QPoint away = other->availableGeometry().topLeft() + QPoint(80, 60);
    main.move(away);
    waitUntil([&] { return main.frameGeometry().topLeft() == away; }, 5000);
    if (!floatingMainWindow(tour)) {
        return failures;
    }
    const QString folder = shotFolder + QStringLiteral("/projects");
    QDir().mkpath(folder);
    model.projectDocument().saveDocumentAs(folder + QStringLiteral("/Reel.orsan"));
    model.projectDocument().noteProjectChanged();
    check(model.projectDocument().document() &&
              model.projectDocument().document()->hasUnsavedChanges,
          QStringLiteral("the open project has unsaved changes"));

    // The user works in another program on the primary monitor, the pointer there.
    const QPoint elsewhere = primary->geometry().topLeft() + QPoint(120, 120);
    OtherProgram program(elsewhere);
    QTest::qWait(1500);
    clickAt(elsewhere + QPoint(60, 20));
    check(waitUntil([] { return QApplication::activeWindow() == nullptr; }, 5000),
          QStringLiteral("another program is active (the keyboard in %1)").arg(activeName()));
    xdotool({QStringLiteral("mousemove"), QString::number(primary->geometry().center().x()),
             QString::number(primary->geometry().center().y())});

    // A second launch hands a project over; the question runs its own event loop, in which the
    // question is judged and answered.
    bool judged = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QMessageBox* box = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* shown = qobject_cast<QMessageBox*>(window); shown && shown->isVisible()) {
                box = shown;
            }
        }
        if (box == nullptr || judged) {
            return;
        }
        poll.stop();
        judged = true;
        const QPointer<QMessageBox> question(box);
        settle();
        const std::optional<ServerFrame> frame = settledFrame(*box);
        const std::optional<ServerFrame> mainFrame = settledFrame(main);
        if (question.isNull() || !frame || !mainFrame) {
            check(false, QStringLiteral("the question and the main window are framed"));
            return;
        }
        const QPoint off = frame->frame().center() - mainFrame->content.center();
        const QScreen* boxMonitor = QGuiApplication::screenAt(frame->frame().center());
        const QScreen* mainMonitor = QGuiApplication::screenAt(mainFrame->frame().center());
        std::printf("question: at %s, %d, %d px from the main window's centre, over the main "
                    "window at %s\n",
                    rectText(frame->frame()).toUtf8().constData(), off.x(), off.y(),
                    rectText(mainFrame->frame()).toUtf8().constData());
        std::fflush(stdout);
        check(std::abs(off.x()) <= 3 && std::abs(off.y()) <= 3 && boxMonitor == mainMonitor &&
                  boxMonitor != nullptr && boxMonitor->geometry().contains(frame->frame()),
              QStringLiteral("the question opens centred on its window (%1, %2 px off) on its "
                             "monitor")
                  .arg(off.x())
                  .arg(off.y()));
        checkInFront(*box, main, QStringLiteral("the unsaved-changes question"), false);
        screenshot(QStringLiteral("question"));
        QAbstractButton* cancel = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::RejectRole) {
                cancel = button;
            }
        }
        if (cancel == nullptr) {
            check(false, QStringLiteral("the question has Cancel"));
            box->reject();
            return;
        }
        // jwm on a busy machine now and then takes the first click on a window it has just given
        // the keyboard for itself (the program never receives it); a user then clicks again.
        const QPoint cancelAt =
            frame->content.topLeft() + cancel->mapTo(box, cancel->rect().center());
        const auto answered = [&] { return question.isNull() || !question->isVisible(); };
        int clicks = 0;
        while (clicks < 2 && !answered()) {
            clickAt(cancelAt);
            ++clicks;
            waitUntil(answered, 5000);
        }
        std::printf("question: answered after %d click(s) on Cancel\n", clicks);
        std::fflush(stdout);
        if (!answered()) {
            check(false, QStringLiteral("a click on Cancel answers the question"));
            if (question) {
                question->reject();
            }
        }
    });
    poll.start();
    bool answered = false;
    QTimer::singleShot(0, [&] {
        orsan.openFiles({folder + QStringLiteral("/Another.orsan")});
        answered = true;
    });
    check(waitUntil([&] { return answered; }, 90000) && judged,
          QStringLiteral("the handed-over project asks the question, and Cancel answers it"));
    check(model.projectDocument().document() &&
              model.projectDocument().document()->hasUnsavedChanges &&
              model.projectDocument().document()->url ==
                  std::optional<QString>(folder + QStringLiteral("/Reel.orsan")),
          QStringLiteral("Cancel keeps the open project with its changes"));
    return failures;
}

// --- fullscreen ---

bool fullScreenOnServer(QWidget& window) {
    const QString state =
        output(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()),
                                         QStringLiteral("_NET_WM_STATE")});
    const std::optional<ServerFrame> frame = serverFrame(window);
    const QScreen* screen = window.screen();
    return state.contains(QStringLiteral("_NET_WM_STATE_FULLSCREEN")) && frame && screen &&
           frame->content == screen->geometry();
}

bool windowedOnServer(QWidget& window) {
    const QString state =
        output(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()),
                                         QStringLiteral("_NET_WM_STATE")});
    const std::optional<ServerFrame> frame = serverFrame(window);
    const QScreen* screen = window.screen();
    return !state.contains(QStringLiteral("_NET_WM_STATE_FULLSCREEN")) && frame && screen &&
           frame->decoration.top() > 0 && frame->content.height() < screen->geometry().height();
}

// The key pressed with the main window holding the keyboard; true when the window then reaches
// the state wanted.
bool keyTakes(QMainWindow& main, const QString& key, const std::function<bool()>& reached) {
    if (QApplication::activeWindow() != &main) {
        main.activateWindow();
        waitUntil([&] { return QApplication::activeWindow() == &main; }, 5000);
    }
    pressKey(key);
    if (waitUntil(reached, 8000)) {
        return true;
    }
    // What the window server holds instead, for the log.
    const std::optional<ServerFrame> frame = serverFrame(main);
    const QRect screen = main.screen() ? main.screen()->geometry() : QRect();
    std::printf("fullscreen: after %s the window is %s, content %dx%d at %d,%d, decoration "
                "top %d, on a screen %dx%d; the program holds %dx%d at %d,%d\n",
                qPrintable(key),
                qPrintable(output(QStringLiteral("xprop"),
                                  {QStringLiteral("-id"), QString::number(main.winId()),
                                   QStringLiteral("_NET_WM_STATE")})
                               .trimmed()),
                frame ? frame->content.width() : -1, frame ? frame->content.height() : -1,
                frame ? frame->content.x() : -1, frame ? frame->content.y() : -1,
                frame ? frame->decoration.top() : -1, screen.width(), screen.height(), main.width(),
                main.height(), main.x(), main.y());
    return false;
}

int tourFullScreen(TourApp& tour) {
    OrsanApp& orsan = tour.orsan;
    QMainWindow& main = orsan.mainWindow();
    // The launch asks for full screen; should it not be there, it is asked for as the settings
    // window does.
    if (!waitUntil([&] { return fullScreenOnServer(main); }, 8000)) {
        std::printf("fullscreen: the launch left the window out of full screen; asked again\n");
        tour.model().mainWindow().applyDefaultWindowSize();
    }
    check(waitUntil([&] { return fullScreenOnServer(main); }, 8000),
          QStringLiteral("the main window is in full screen, without a movie"));
    clickAt(QPoint(40, main.screen()->geometry().center().y()));
    waitUntil([&] { return QApplication::activeWindow() == &main; }, 5000);

    check(keyTakes(main, QStringLiteral("Escape"), [&] { return windowedOnServer(main); }),
          QStringLiteral("Escape leaves full screen"));
    settle();
    check(keyTakes(main, QStringLiteral("F11"), [&] { return fullScreenOnServer(main); }),
          QStringLiteral("F11 enters full screen"));
    settle();
    check(keyTakes(main, QStringLiteral("F11"), [&] { return windowedOnServer(main); }),
          QStringLiteral("F11 leaves full screen"));
    settle();

    // View ▸ Full Screen, clicked.
    QMenu* view = orsan.menus().menu(QStringLiteral("View"));
    QAction* item = orsan.menus().action(QStringLiteral("Full Screen"));
    check(view != nullptr && item != nullptr && view->actions().contains(item),
          QStringLiteral("the View menu has \"Full Screen\""));
    if (view != nullptr && item != nullptr) {
        QMenuBar* bar = main.menuBar();
        clickAt(bar->mapToGlobal(bar->actionGeometry(view->menuAction()).center()));
        waitUntil([&] { return view->isVisible(); }, 5000);
        QTest::qWait(300);
        if (view->isVisible()) {
            clickAt(view->mapToGlobal(view->actionGeometry(item).center()));
        }
        check(waitUntil([&] { return fullScreenOnServer(main); }, 8000),
              QStringLiteral("View ▸ Full Screen enters full screen"));
        settle();
    }

    // The settings window over the window in full screen; Escape closes it first.
    orsan.settingsWindow().show(AppLanguage::english);
    QWidget* settings = orsan.settingsWindow().window();
    if (settings != nullptr && QTest::qWaitForWindowExposed(settings)) {
        settle();
        checkInFront(*settings, main, QStringLiteral("settings over the full-screen window"), true);
        const QPointer<QWidget> watched(settings);
        pressKey(QStringLiteral("Escape"));
        check(waitUntil([&] { return watched.isNull() || !watched->isVisible(); }, 5000) &&
                  fullScreenOnServer(main),
              QStringLiteral("Escape in the settings window closes it; the main window stays in "
                             "full screen"));
    } else {
        check(false, QStringLiteral("settings shown"));
    }
    settle();
    check(keyTakes(main, QStringLiteral("Escape"), [&] { return windowedOnServer(main); }),
          QStringLiteral("Escape then leaves full screen"));
    return failures;
}

// --- companions ---

// Prints a row of the figures and checks it.
void companionRow(const QString& what, bool holds, const QString& seen) {
    std::printf("companions: %s: %s (%s)\n", what.toUtf8().constData(), holds ? "right" : "wrong",
                seen.toUtf8().constData());
    std::fflush(stdout);
    check(holds, what + QStringLiteral(" (") + seen + u')');
}

// The window in view: the screen shows all of it as it paints itself, once a compositing window
// manager has drawn it (or after as long as a user would wait), and it has the keyboard.
void checkInViewWithKeyboard(QWidget& window, const QString& what) {
    const std::optional<ServerFrame> frame = settledFrame(window);
    if (!frame) {
        companionRow(what, false, QStringLiteral("not framed"));
        return;
    }
    const double share = shownShareOnceSettled(window, frame->content, frame->content);
    const bool keeps = holdsKeyboard(window);
    companionRow(
        what + QStringLiteral(": in view with the keyboard"), share >= 0.95 && keeps,
        QStringLiteral("%1 % of it seen, %2").arg(share * 100, 0, 'f', 0).arg(keyboardPlace()));
}

bool maximisedOnServer(const QWidget& window) {
    const QString state = property(window, "_NET_WM_STATE");
    return state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT")) &&
           state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

int tourCompanions(TourApp& tour) {
    OrsanApp& orsan = tour.orsan;
    QMainWindow& main = orsan.mainWindow();
    // Help and settings opened by their commands from the main window in full screen.
    if (!waitUntil([&] { return fullScreenOnServer(main); }, 8000)) {
        tour.model().mainWindow().applyDefaultWindowSize();
    }
    check(waitUntil([&] { return fullScreenOnServer(main); }, 8000),
          QStringLiteral("the main window is in full screen"));
    settle();
    struct Command {
        QString name;
        QString keys;
        std::function<QWidget*()> window;
    };
    const auto helpWindow = [] {
        return shownWindow([](QWidget& w) {
            const auto* content = w.findChild<HelpContentView*>();
            return content != nullptr && content->window() == &w;
        });
    };
    const std::vector<Command> commands{
        {QStringLiteral("help"), QStringLiteral("ctrl+question"), helpWindow},
        {QStringLiteral("settings"), QStringLiteral("ctrl+comma"),
         [&] { return orsan.settingsWindow().window(); }},
    };
    for (const Command& command : commands) {
        pressOnMain(main, command.keys);
        QWidget* window = nullptr;
        const bool shown = waitUntil(
            [&] {
                window = command.window();
                return window != nullptr && window->isVisible();
            },
            10000);
        check(shown, command.name + QStringLiteral(" opened from full screen is shown"));
        if (!shown) {
            continue;
        }
        (void)QTest::qWaitForWindowExposed(window);
        checkInViewWithKeyboard(*window, command.name + QStringLiteral(" opened from full screen"));
        screenshot(QStringLiteral("companions-fullscreen-") + command.name);
        closeAndWait(window);
        check(waitUntil([&] { return fullScreenOnServer(main); }, 5000),
              QStringLiteral("the main window stays in full screen"));
    }
    tour.model().mainWindow().leaveFullScreen();
    check(waitUntil([&] { return windowedOnServer(main); }, 8000),
          QStringLiteral("the main window leaves full screen"));
    (void)settledFrame(main);

    // Help over the main window floating: maximised, then the main window brought forward over
    // it, then help taken out of maximised from the taskbar, then minimised and brought back.
    if (!floatingMainWindow(tour)) {
        return failures;
    }
    QWidget* help = openHelp(tour);
    check(help != nullptr, QStringLiteral("help shown"));
    if (help == nullptr) {
        return failures;
    }
    const QPointer<QWidget> watched(help);
    (void)settledFrame(*help);
    settle();
    askState(*help, true, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
    check(waitUntil([&] { return watched && maximisedOnServer(*watched); }, 5000),
          QStringLiteral("help is maximised"));
    if (watched) {
        checkInViewWithKeyboard(*watched, QStringLiteral("help maximised over the main window"));
        screenshot(QStringLiteral("companions-maximised"));
    }
    if (watched) {
        xdotool({QStringLiteral("windowactivate"), QString::number(main.winId())});
        const bool keyboard = holdsKeyboard(main);
        const bool hidden = coveredWhole(main);
        companionRow(QStringLiteral("the main window brought forward over maximised help: has the "
                                    "keyboard and is in view"),
                     keyboard && !hidden,
                     QStringLiteral("%1, the main window %2")
                         .arg(keyboardPlace(), hidden ? QStringLiteral("covered whole")
                                                      : QStringLiteral("in view")));
    }
    if (watched) {
        askState(*watched, false, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
        check(waitUntil([&] { return watched && !maximisedOnServer(*watched); }, 5000),
              QStringLiteral("help is taken out of maximised"));
    }
    if (watched) {
        checkInViewWithKeyboard(*watched,
                                QStringLiteral("help taken out of maximised from the taskbar"));
        screenshot(QStringLiteral("companions-unmaximised"));
    }
    if (watched) {
        xdotool({QStringLiteral("windowminimize"), QString::number(watched->winId())});
        check(waitUntil([&] { return watched && minimised(*watched); }, 5000),
              QStringLiteral("help is minimised"));
        settle();
    }
    if (watched) {
        xdotool({QStringLiteral("windowactivate"), QString::number(watched->winId())});
        check(waitUntil([&] { return watched && viewable(*watched); }, 5000),
              QStringLiteral("help comes back"));
        if (watched) {
            checkInViewWithKeyboard(*watched, QStringLiteral("help brought back from the taskbar"));
        }
    }
    closeAndWait(watched);
    return failures;
}

// --- turns ---

// Prints a row of the figures and checks it.
void turnRow(const QString& what, bool holds, const QString& seen) {
    std::printf("turns: %s: %s (%s)\n", what.toUtf8().constData(), holds ? "right" : "wrong",
                seen.toUtf8().constData());
    std::fflush(stdout);
    check(holds, what + QStringLiteral(" (") + seen + u')');
}

// Prints a figure that is the user's own choice to have as it is: with the main window floating
// ("Always on Top"), the program's windows float above the other programs'.
void turnFigure(const QString& what, const QString& seen) {
    std::printf("turns: %s: %s\n", what.toUtf8().constData(), seen.toUtf8().constData());
    std::fflush(stdout);
}

QWidget* helpWindow() {
    return shownWindow([](QWidget& w) {
        const auto* content = w.findChild<HelpContentView*>();
        return content != nullptr && content->window() == &w;
    });
}

// The windows of their own kind that are shown beside the main window: help, settings, the
// planner.
std::vector<QWidget*> shownCompanions(const QWidget& main) {
    std::vector<QWidget*> shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != &main && window->isVisible() && !window->isMinimized() &&
            window->windowType() == Qt::Window) {
            shown.push_back(window);
        }
    }
    return shown;
}

QMessageBox* shownAlert() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(window); box != nullptr && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

// The main window brought forward from the taskbar (a taskbar asks as a pager does:
// _NET_ACTIVE_WINDOW, source 2), as the user does to work in it.
bool bringForward(QWidget& window) {
    xdotool({QStringLiteral("windowactivate"), QString::number(window.winId())});
    return holdsKeyboard(window);
}

// A point of the main window's content that none of the shown companions covers.
std::optional<QPoint> mainBesideAll(QWidget& main) {
    const std::optional<ServerFrame> mainFrame = settledFrame(main);
    if (!mainFrame) {
        return std::nullopt;
    }
    QRegion covered;
    for (QWidget* companion : shownCompanions(main)) {
        if (const std::optional<ServerFrame> frame = serverFrame(*companion)) {
            covered += frame->frame().adjusted(-10, -10, 10, 10);
        }
    }
    const QRect content = mainFrame->content;
    for (const int y : {content.center().y(), content.bottom() - 60}) {
        for (const int x : {content.left() + 20, content.right() - 20}) {
            if (!covered.contains(QPoint(x, y))) {
                return QPoint(x, y);
            }
        }
    }
    return std::nullopt;
}

// The main window has the keyboard, given as the user gives it: brought forward from the
// taskbar.
bool mainHasKeyboard(QMainWindow& main) {
    return keyboardIn(main) || bringForward(main);
}

// The window a command shows, its keys pressed in the main window.
QWidget* openByKeys(QMainWindow& main, const QString& keys,
                    const std::function<QWidget*()>& window) {
    if (!mainHasKeyboard(main)) {
        check(false, QStringLiteral("the main window has the keyboard before %1 (%2)")
                         .arg(keys, keyboardPlace()));
    }
    pressKey(keys);
    QWidget* shown = nullptr;
    waitUntil(
        [&] {
            shown = window();
            return shown != nullptr && shown->isVisible();
        },
        10000);
    if (shown == nullptr || !QTest::qWaitForWindowExposed(shown)) {
        check(false, keys + QStringLiteral(" in the main window shows its window"));
        return nullptr;
    }
    return shown;
}

// The program's shown windows as the X server stacks them, from the bottom up.
QString programStacking() {
    const std::vector<qulonglong> order = serverStacking();
    std::vector<std::pair<int, QString>> placed;
    for (QWidget* each : QApplication::topLevelWidgets()) {
        if (each->isVisible()) {
            if (const std::optional<int> place = serverStackingPlace(*each, order)) {
                placed.emplace_back(*place, windowName(each));
            }
        }
    }
    std::sort(placed.begin(), placed.end());
    QStringList names;
    for (const auto& [place, name] : placed) {
        names << name;
    }
    return names.join(QStringLiteral(" < "));
}

// The window in view whole and holding the keyboard, as the user sees it: the screen shows all of
// it as it paints itself (once a compositing window manager has drawn it), the X server sends it
// the keys and the program hands them to it.
void checkTurnedTo(QWidget& window, const QString& what) {
    const std::optional<ServerFrame> frame = settledFrame(window);
    if (!frame) {
        turnRow(what, false, QStringLiteral("not framed"));
        return;
    }
    const double share = shownShareOnceSettled(window, frame->content, frame->content);
    const bool keyboard = holdsKeyboard(window);
    const bool right = share >= 0.95 && keyboard;
    turnRow(what + QStringLiteral(": in view with the keyboard"), right,
            QStringLiteral("%1 % of it seen, %2%3")
                .arg(share * 100, 0, 'f', 0)
                .arg(keyboardPlace(),
                     right ? QString() : QStringLiteral("; stacked ") + programStacking()));
}

// Diagnostics ▸ Reveal Log, clicked in the main window's menu bar.
bool revealLogFromMenu(OrsanApp& orsan, QMainWindow& main) {
    QMenu* diagnostics = orsan.menus().menu(QStringLiteral("Diagnostics"));
    QAction* item = orsan.menus().action(QStringLiteral("Reveal Log"));
    if (diagnostics == nullptr || item == nullptr) {
        return false;
    }
    QMenuBar* bar = main.menuBar();
    clickAt(bar->mapToGlobal(bar->actionGeometry(diagnostics->menuAction()).center()));
    if (!waitUntil([&] { return diagnostics->isVisible(); }, 5000)) {
        return false;
    }
    QTest::qWait(300);
    clickAt(diagnostics->mapToGlobal(diagnostics->actionGeometry(item).center()));
    return true;
}

// The question a command asks through the main window's alert, asked by `ask`: it is in view,
// above every companion, with the keyboard; Escape then answers it.
void checkAlertAsked(QMainWindow& main, const QString& what, const std::function<bool()>& ask) {
    QMessageBox* alert = nullptr;
    const bool shown = ask() &&
                       waitUntil([&] { return (alert = shownAlert()) != nullptr; }, 10000) &&
                       QTest::qWaitForWindowExposed(alert);
    check(shown, what + QStringLiteral(": the alert is shown"));
    if (!shown) {
        return;
    }
    const QPointer<QMessageBox> watched(alert);
    check(alert->informativeText().contains(QStringLiteral("Enable diagnostics first")),
          what + QStringLiteral(": the alert says to enable diagnostics first"));
    const std::optional<ServerFrame> frame = settledFrame(*alert);
    const double share =
        frame && watched ? shownShareOnceSettled(*alert, frame->content, frame->content) : 0;
    const bool keyboard = watched && holdsKeyboard(*alert);
    const std::vector<qulonglong> order = serverStacking();
    const std::optional<int> place =
        watched ? serverStackingPlace(*alert, order) : std::optional<int>();
    QStringList above;
    for (QWidget* companion : shownCompanions(main)) {
        const std::optional<int> companionPlace = serverStackingPlace(*companion, order);
        if (!place || !companionPlace || *companionPlace > *place) {
            above << windowName(companion);
        }
    }
    const bool right = share >= 0.95 && keyboard && above.isEmpty();
    turnRow(what +
                QStringLiteral(": the alert is in view with the keyboard, above every companion"),
            right,
            QStringLiteral("%1 % of it seen, %2; above it: %3%4")
                .arg(share * 100, 0, 'f', 0)
                .arg(keyboardPlace(),
                     above.isEmpty() ? QStringLiteral("none") : above.join(QStringLiteral(", ")),
                     right ? QString() : QStringLiteral("; stacked ") + programStacking()));
    screenshot(QStringLiteral("turns-alert"));
    if (watched && keyboard) {
        pressKey(QStringLiteral("Escape"));
        waitUntil([&] { return watched.isNull() || !watched->isVisible(); }, 5000);
    }
    if (watched && watched->isVisible()) {
        watched->reject();
    }
    settle();
}

// The main window brought forward with companions open, and a question of the main window asked
// from its menu (Diagnostics ▸ Reveal Log, with diagnostics off).
void checkAlertOverCompanions(OrsanApp& orsan, QMainWindow& main, const QString& what) {
    const bool forward = bringForward(main);
    turnRow(what + QStringLiteral(": the main window brought forward has the keyboard"), forward,
            keyboardPlace());
    checkAlertAsked(main, what, [&] { return revealLogFromMenu(orsan, main); });
}

// Settings in front with the keyboard, and the main window's question asked from it ("Reveal in
// File Manager" in its Diagnostics tab, with diagnostics off): the question opens over the main
// window, which settings covers.
void checkAlertFromSettings(OrsanApp& orsan, QMainWindow& main, const QString& what) {
    QWidget* settings = openByKeys(main, QStringLiteral("ctrl+comma"),
                                   [&] { return orsan.settingsWindow().window(); });
    if (settings == nullptr) {
        return;
    }
    const QPointer<QWidget> watched(settings);
    auto* view = settings->findChild<SettingsWindowView*>();
    QPushButton* tab = view != nullptr ? view->tabBar()->button(SettingsTab::diagnostics) : nullptr;
    (void)settledFrame(*settings);
    if (tab != nullptr) {
        clickAt(tab->mapToGlobal(tab->rect().center()));
    }
    check(waitUntil(
              [&] { return orsan.settingsWindow().selection().tab() == SettingsTab::diagnostics; },
              5000),
          what + QStringLiteral(": the Diagnostics tab is chosen"));
    // The tab's controls show a moment after it is chosen: Qt shows a widget laid into a window on
    // the screen once the events of the moment are through.
    QPushButton* reveal = nullptr;
    waitUntil(
        [&] {
            if (!watched) {
                return false;
            }
            for (QPushButton* button : watched->findChildren<QPushButton*>()) {
                if (button->isVisible() &&
                    button->text() == QStringLiteral("Reveal in File Manager")) {
                    reveal = button;
                }
            }
            return reveal != nullptr;
        },
        5000);
    check(reveal != nullptr, what + QStringLiteral(": the Diagnostics tab shows its button"));
    if (reveal != nullptr) {
        checkAlertAsked(main, what, [&] {
            // Clicked where the screen shows it, else as a click would.
            if (reveal->visibleRegion().boundingRect().contains(reveal->rect().center())) {
                clickAt(reveal->mapToGlobal(reveal->rect().center()));
            } else {
                reveal->click();
            }
            return true;
        });
    }
    closeAndWait(watched);
}

// Another program's window of one colour all over, where the user works: how much of it the
// screen shows is read from the screen's pixels.
struct ColouredProgram {
    explicit ColouredProgram(const QRect& at) {
        const QString name = QStringLiteral("#d03090");
        process.start(
            QStringLiteral("xmessage"),
            {QStringLiteral("-title"), title(), QStringLiteral("-geometry"),
             QStringLiteral("%1x%2+%3+%4").arg(at.width()).arg(at.height()).arg(at.x()).arg(at.y()),
             QStringLiteral("-bg"), name, QStringLiteral("-fg"), name, QStringLiteral("-bd"), name,
             QStringLiteral("-xrm"), QStringLiteral("*borderColor: ") + name,
             QStringLiteral("-xrm"), QStringLiteral("*shadowWidth: 0"),
             QStringLiteral("Another program")});
        process.waitForStarted(5000);
        waitUntil(
            [&] {
                const std::vector<qulonglong> found = windowIds(
                    QStringLiteral("# ") +
                    output(QStringLiteral("xdotool"),
                           {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                            QStringLiteral("--name"), QStringLiteral("^") + title() + u'$'})
                        .trimmed()
                        .replace(u'\n', u','));
                if (!found.empty()) {
                    id = found.front();
                }
                return id.has_value();
            },
            10000);
    }
    ~ColouredProgram() {
        process.kill();
        process.waitForFinished(3000);
    }
    static QString title() { return QStringLiteral("Another program"); }

    std::optional<QRect> content() const {
        if (!id) {
            return std::nullopt;
        }
        const QString info =
            output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(*id)});
        const auto number = [&](const char* label) {
            const QRegularExpression pattern(QRegularExpression::escape(QLatin1String(label)) +
                                             QStringLiteral(":\\s*(-?\\d+)"));
            return pattern.match(info).captured(1).toInt();
        };
        return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"),
                     number("Width"), number("Height"));
    }

    // Of its content, the share of pixels the screen shows in its colour.
    double shownShare() const {
        const std::optional<QRect> looked = content();
        if (!looked || looked->isEmpty()) {
            return 0;
        }
        const QImage shown = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        int same = 0;
        int count = 0;
        for (int y = looked->top(); y <= looked->bottom(); y += 5) {
            for (int x = looked->left(); x <= looked->right(); x += 5) {
                if (!shown.rect().contains(x, y)) {
                    continue;
                }
                ++count;
                if (ScreenText::contrast(shown.pixel(x, y) | 0xFF000000u, colour) < 1.1) {
                    ++same;
                }
            }
        }
        return count == 0 ? 0 : static_cast<double>(same) / count;
    }

    // The share once the screen has shown it whole (a compositing window manager draws a window a
    // moment after the X server stacks it) or after as long as a user would wait, and a moment
    // later still: what covers it late covers it for the user.
    double shownShareOnceSettled() const {
        waitUntil([&] { return shownShare() >= 0.95; }, 10000);
        settle();
        QTest::qWait(600);
        return shownShare();
    }

    // The program's windows the X server stacks above it where they cover some of it.
    QStringList coveredBy() const {
        QStringList names;
        const std::optional<QRect> own = content();
        const std::optional<qulonglong> frame = id ? topLevelOnServer(*id) : std::nullopt;
        const std::vector<qulonglong> order = serverStacking();
        const auto place = std::find(order.begin(), order.end(), frame.value_or(0));
        for (QWidget* window : QApplication::topLevelWidgets()) {
            const std::optional<ServerFrame> theirs =
                window->isVisible() ? serverFrame(*window) : std::nullopt;
            const std::optional<int> theirPlace =
                window->isVisible() ? serverStackingPlace(*window, order) : std::nullopt;
            if (own && theirs && theirPlace && place != order.end() &&
                *theirPlace > place - order.begin() && theirs->frame().intersects(*own)) {
                names << windowName(window);
            }
        }
        return names;
    }

    bool hasKeyboard() const {
        const std::optional<qulonglong> focused = focusedTopLevel();
        return id && focused && topLevelOnServer(*id) == focused &&
               QApplication::activeWindow() == nullptr;
    }

    static constexpr QRgb colour = 0xFFD03090u;
    QProcess process;
    std::optional<qulonglong> id;
};

void checkAnotherProgram(TourApp& tour, QMainWindow& main, bool floating) {
    OrsanApp& orsan = tour.orsan;
    QWidget* settings = openByKeys(main, QStringLiteral("ctrl+comma"),
                                   [&] { return orsan.settingsWindow().window(); });
    // Help's command, with settings in front.
    QWidget* help = openHelp(tour);
    check(settings != nullptr && help != nullptr,
          QStringLiteral("help and settings are open over the main window in full screen"));
    const QPointer<QWidget> watchedHelp(help);
    const QPointer<QWidget> watchedSettings(settings);
    settle();
    screenshot(QStringLiteral("turns-companions"));
    const QRect screen = main.screen()->geometry();
    ColouredProgram other(QRect(screen.center() - QPoint(360, 240), QSize(720, 480)));
    check(other.id.has_value(), QStringLiteral("another program's window is shown"));
    if (other.id) {
        xdotool({QStringLiteral("windowactivate"), QString::number(*other.id)});
        // Under a floating main window it is not to be seen whole: what the screen shows once
        // the desktop has stacked it.
        if (floating) {
            settle();
            QTest::qWait(600);
        }
        const double share = floating ? other.shownShare() : other.shownShareOnceSettled();
        const QStringList over = other.coveredBy();
        const QString seen =
            QStringLiteral("%1 % of it seen; over it: %2")
                .arg(share * 100, 0, 'f', 0)
                .arg(over.isEmpty() ? QStringLiteral("none") : over.join(QStringLiteral(", ")));
        screenshot(QStringLiteral("turns-another-program"));
        const QString what =
            QStringLiteral("another program's window brought forward beside the main window in "
                           "full screen with help and settings open");
        if (floating) {
            turnFigure(what + QStringLiteral(" (Always on Top)"), seen);
        } else {
            turnRow(what + QStringLiteral(": in view"), share >= 0.95 && over.isEmpty(), seen);
            // A click into its middle, where the user works.
            if (const std::optional<QRect> content = other.content()) {
                clickAt(content->center());
                settle();
                const bool keyboard = waitUntil([&] { return other.hasKeyboard(); }, 5000);
                const double after = other.shownShareOnceSettled();
                turnRow(QStringLiteral("a click into the other program's window: it has the "
                                       "keyboard and stays in view"),
                        keyboard && after >= 0.95,
                        QStringLiteral("%1 % of it seen, %2")
                            .arg(after * 100, 0, 'f', 0)
                            .arg(other.hasKeyboard() ? QStringLiteral("the keyboard in it")
                                                     : keyboardPlace()));
            }
        }
    }
    closeAndWait(watchedHelp);
    closeAndWait(watchedSettings);
}

// Escape, F11 and F11 in the main window with help and settings open: the keyboard stays in the
// main window as it leaves full screen, enters it and leaves it again; the companions are left in
// the level the user chose for the main window.
void checkLeavingFullScreen(TourApp& tour, QMainWindow& main, bool floating) {
    OrsanApp& orsan = tour.orsan;
    QWidget* help = openByKeys(main, QStringLiteral("ctrl+question"), helpWindow);
    QWidget* settings = openByKeys(main, QStringLiteral("ctrl+comma"),
                                   [&] { return orsan.settingsWindow().window(); });
    const QPointer<QWidget> watchedHelp(help);
    const QPointer<QWidget> watchedSettings(settings);
    check(help != nullptr && settings != nullptr, QStringLiteral("help and settings are open"));
    struct Key {
        QString name;
        bool entersFullScreen;
    };
    for (const Key& key : {Key{QStringLiteral("Escape"), false}, Key{QStringLiteral("F11"), true},
                           Key{QStringLiteral("F11"), false}}) {
        // The user clicks the main window beside the companions, and presses the key.
        if (!keyboardIn(main)) {
            if (const std::optional<QPoint> beside = mainBesideAll(main)) {
                clickAt(*beside);
            }
            if (!holdsKeyboard(main)) {
                bringForward(main);
            }
        }
        const QString before = keyboardPlace();
        pressKey(key.name);
        const bool reached = waitUntil(
            [&] {
                return key.entersFullScreen ? fullScreenOnServer(main) : windowedOnServer(main);
            },
            8000);
        check(reached, key.name + (key.entersFullScreen ? QStringLiteral(" enters full screen")
                                                        : QStringLiteral(" leaves full screen")));
        const bool kept = holdsKeyboard(main);
        turnRow(key.name +
                    (key.entersFullScreen ? QStringLiteral(" enters") : QStringLiteral(" leaves")) +
                    QStringLiteral(" full screen with help and settings open: the keyboard stays "
                                   "in the main window"),
                kept, QStringLiteral("before: %1; after: %2").arg(before, keyboardPlace()));
    }
    for (const QPointer<QWidget>& companion : {watchedHelp, watchedSettings}) {
        if (!companion) {
            continue;
        }
        const bool above =
            property(*companion, "_NET_WM_STATE").contains(QStringLiteral("_NET_WM_STATE_ABOVE"));
        turnRow(windowName(companion) +
                    (floating ? QStringLiteral(" floats with the main window out of full screen")
                              : QStringLiteral(" does not float once the main window is out of "
                                               "full screen")),
                above == floating, property(*companion, "_NET_WM_STATE"));
    }
    // A question of the main window, windowed, with help open.
    closeAndWait(watchedSettings);
    if (watchedHelp) {
        checkAlertOverCompanions(orsan, main, QStringLiteral("windowed main window, help open"));
    }
    closeAndWait(watchedHelp);
}

int tourTurns(TourApp& tour, const QStringList& arguments, bool floating) {
    OrsanApp& orsan = tour.orsan;
    QMainWindow& main = orsan.mainWindow();
    if (!waitUntil([&] { return fullScreenOnServer(main); }, 8000)) {
        tour.model().mainWindow().applyDefaultWindowSize();
    }
    check(waitUntil([&] { return fullScreenOnServer(main); }, 8000),
          QStringLiteral("the main window is in full screen"));
    // Some window managers (xfwm4) say no "above" state of a window in full screen.
    check(tour.model().mainWindow().alwaysOnTop() == floating,
          QStringLiteral("the main window is %1 (%2)")
              .arg(floating ? QStringLiteral("Always on Top") : QStringLiteral("not Always on Top"),
                   property(main, "_NET_WM_STATE")));
    settle();
    // Help and settings by their keys, and the planner, opened from the main window in full
    // screen; each then closed by Escape, which goes to the window the user sees with the
    // keyboard.
    struct Opened {
        QString name;
        std::function<QWidget*()> open;
    };
    const std::vector<Opened> opened{
        {QStringLiteral("help by Ctrl+?"),
         [&] { return openByKeys(main, QStringLiteral("ctrl+question"), helpWindow); }},
        {QStringLiteral("settings by Ctrl+,"),
         [&] {
             return openByKeys(main, QStringLiteral("ctrl+comma"),
                               [&] { return orsan.settingsWindow().window(); });
         }},
        {QStringLiteral("the import planner"),
         [&] {
             mainHasKeyboard(main);
             return openPlanner(tour, {arguments[3], arguments[4]});
         }},
    };
    for (const Opened& each : opened) {
        QWidget* window = each.open();
        check(window != nullptr, each.name + QStringLiteral(" is shown"));
        if (window == nullptr) {
            continue;
        }
        const QPointer<QWidget> watched(window);
        checkTurnedTo(*window, each.name + QStringLiteral(" opened from the main window in full "
                                                          "screen"));
        screenshot(QStringLiteral("turns-") + each.name.section(u' ', 0, 0));
        pressKey(QStringLiteral("Escape"));
        const bool closed =
            waitUntil([&] { return watched.isNull() || !watched->isVisible(); }, 5000);
        turnRow(each.name + QStringLiteral(": Escape closes it, the main window stays in full "
                                           "screen"),
                closed && fullScreenOnServer(main), keyboardPlace());
        closeAndWait(watched);
    }

    // A question of the main window in full screen, help open.
    QWidget* help = openByKeys(main, QStringLiteral("ctrl+question"), helpWindow);
    const QPointer<QWidget> watchedHelp(help);
    if (help != nullptr) {
        checkAlertOverCompanions(orsan, main,
                                 QStringLiteral("main window in full screen, help open"));
    }
    closeAndWait(watchedHelp);
    checkAlertFromSettings(orsan, main,
                           QStringLiteral("main window in full screen, asked from settings"));

    checkAnotherProgram(tour, main, floating);
    checkLeavingFullScreen(tour, main, floating);
    return failures;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    OrsanApp::nameApplication();
    const QStringList arguments = QApplication::arguments();
    if (!takeArguments(
            arguments, 5,
            "orsan_stacking_tour floating|question|fullscreen|kinds|keyboard|companions|turns|"
            "turns-floating SHOTS "
            "MOVIE "
            "MOVIE")) {
        return 100;
    }
    const QString mode = arguments[1];
    UserDefaults& defaults = UserDefaults::standard();
    if (mode == QStringLiteral("floating") || mode == QStringLiteral("keyboard")) {
        // The stored choice: the main window comes up floating.
        (void)defaults.set(QStringLiteral("AlwaysOnTop"), true);
    } else if (mode == QStringLiteral("fullscreen") || mode == QStringLiteral("companions") ||
               mode == QStringLiteral("turns") || mode == QStringLiteral("turns-floating")) {
        (void)defaults.set(QStringLiteral("DefaultWindowSize"), QStringLiteral("fullScreen"));
        if (mode == QStringLiteral("turns-floating")) {
            (void)defaults.set(QStringLiteral("AlwaysOnTop"), true);
        }
    }
    std::printf("window manager: %s\n",
                output(QStringLiteral("xprop"),
                       {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                    .trimmed()
                    .toUtf8()
                    .constData());
    TourApp tour;
    int result = 100;
    if (mode == QStringLiteral("floating")) {
        result = tourFloating(tour, arguments);
    } else if (mode == QStringLiteral("question")) {
        result = tourQuestion(tour);
    } else if (mode == QStringLiteral("fullscreen")) {
        result = tourFullScreen(tour);
    } else if (mode == QStringLiteral("kinds")) {
        result = tourKinds(tour, arguments);
    } else if (mode == QStringLiteral("keyboard")) {
        result = tourKeyboard(tour, arguments);
    } else if (mode == QStringLiteral("companions")) {
        result = tourCompanions(tour);
    } else if (mode == QStringLiteral("turns") || mode == QStringLiteral("turns-floating")) {
        result = tourTurns(tour, arguments, mode == QStringLiteral("turns-floating"));
    }
    std::printf("tour done failures=%d\n", failures);
    std::fflush(stdout);
    return result;
}
