#include "App/OrsanTourRun.h"
#include "support/BusyProcesses.h"
#include "support/TestMovies.h"

#include <QString>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace {

// The program under several window managers, each of which frames, places and stacks windows in
// its own way, judged from the frames and states the window manager gives the windows
// (tests/support/tools/orsan_placement_tour).
class OrsanPlacementOnARealDisplay : public testing::Test {
protected:
    static OrsanTourRun tour(const QString& mode, const PrivateHome& home,
                             const OrsanTourRun::Desktop& desktop) {
        return OrsanTourRun::run(QStringLiteral("orsan_placement_tour"),
                                 {mode, home.path() + QStringLiteral("/shots"),
                                  TestMovies::path(TestMovies::Kind::h264Mov25)},
                                 home, desktop);
    }

    static OrsanTourRun::Desktop desktopOf(const QString& windowManager) {
        OrsanTourRun::Desktop desktop;
        desktop.windowManager = windowManager;
        return desktop;
    }

    // The figures measured, then the verdict.
    static void expectPassed(const OrsanTourRun& run, const char* figures) {
        run.expectPassed(
            [&](const QString& line) { return line.startsWith(QLatin1String(figures)); });
    }
};

} // namespace

// Each window manager, or each few launches of one, is a test of its own: a real display runs
// alone, and each test then stays well within its time on a small busy machine.

// Without a MIDI server the start-up alert opens over the main window; the user drags it away by
// its title bar as soon as it shows, mostly while the program is still placing it (fluxbox moves it
// only as the button is let go), then drags the main window: the alert stays where the user put
// it, also when its window moves, and so does the main window.
class OrsanPlacementOfMovedWindows : public OrsanPlacementOnARealDisplay,
                                     public testing::WithParamInterface<const char*> {};

TEST_P(OrsanPlacementOfMovedWindows, AnAlertOrWindowTheUserMovesStaysWhereTheyPutIt) {
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(QStringLiteral("start %1").arg(start).toStdString());
        const PrivateHome home;
        OrsanTourRun::Desktop desktop = desktopOf(QLatin1String(GetParam()));
        desktop.midiServer = false;
        expectPassed(tour(QStringLiteral("drag"), home, desktop), "drag:");
    }
}

INSTANTIATE_TEST_SUITE_P(OnARealDisplay, OrsanPlacementOfMovedWindows,
                         testing::Values("jwm", "openbox", "fluxbox", "mutter", "kwin"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// "Full Screen" as the default window size: every launch shows the main window full screen, the
// first and the next, which finds the frame the last one left. Whether a start goes wrong depends
// on when the window manager frames the window against when it makes it full screen: several
// launches on a busy machine, most under fluxbox, which frames it first most often.
class OrsanPlacementFullScreen : public OrsanPlacementOnARealDisplay,
                                 public testing::WithParamInterface<std::pair<const char*, int>> {};

TEST_P(OrsanPlacementFullScreen, FullScreenAsTheDefaultSizeIsFullScreenAtEveryLaunch) {
    const auto [windowManager, launches] = GetParam();
    const BusyProcesses busy;
    const PrivateHome home;
    for (int launch = 1; launch <= launches; ++launch) {
        SCOPED_TRACE(QStringLiteral("launch %1").arg(launch).toStdString());
        expectPassed(
            tour(QStringLiteral("fullscreen"), home, desktopOf(QLatin1String(windowManager))),
            "fullscreen:");
    }
}

namespace {

// A test's name from a window manager's: letters, digits and "_".
std::string testNameOf(const char* windowManager) {
    std::string name(windowManager);
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }, '_');
    return name;
}

} // namespace

// Eight launches under fluxbox in four homes, one under openbox, GNOME's and KDE's. The tests'
// own window manager shows the window in no state first and grants full screen at once, between
// the program's requests to place the window (each answered a fifth of a second after the one
// before) or after them; puts the window over the whole screen as it grants full screen and says
// so only a second later (the window then covers its monitor in no state, as a window a desktop
// took out of full screen may); or sends a stale notice of the window's frame before the grant
// after it. No frame of the window's own is asked for once full screen is, whenever and however
// the desktop grants it: it would move and size the window as asked and keep it full screen, a
// small window without a frame on a black screen.
INSTANTIATE_TEST_SUITE_P(OnARealDisplay, OrsanPlacementFullScreen,
                         testing::Values(std::pair{"fluxbox", 2}, std::pair{"fluxbox", 2},
                                         std::pair{"fluxbox", 2}, std::pair{"fluxbox", 2},
                                         std::pair{"openbox", 1}, std::pair{"mutter", 1},
                                         std::pair{"kwin", 1}, std::pair{"states-late:0", 1},
                                         std::pair{"states-late:300", 1},
                                         std::pair{"states-late:1500", 1},
                                         std::pair{"states-late:0:said-late:1000", 1},
                                         std::pair{"states-late:300:stale", 1}),
                         [](const testing::TestParamInfo<std::pair<const char*, int>>& info) {
                             return testNameOf(info.param.first) + "_" + std::to_string(info.index);
                         });

// The same with a movie restored from the last run: the window is full screen once the movie's
// picture is known too.
class OrsanPlacementFullScreenWithAMovie : public OrsanPlacementFullScreen {};

TEST_P(OrsanPlacementFullScreenWithAMovie,
       FullScreenAsTheDefaultSizeIsFullScreenAtALaunchWithAMovie) {
    const auto [windowManager, launches] = GetParam();
    const BusyProcesses busy;
    const PrivateHome home;
    const OrsanTourRun::Desktop desktop = desktopOf(QLatin1String(windowManager));
    expectPassed(tour(QStringLiteral("movie"), home, desktop), "movie:");
    for (int launch = 1; launch <= launches; ++launch) {
        SCOPED_TRACE(QStringLiteral("launch %1").arg(launch).toStdString());
        expectPassed(tour(QStringLiteral("fullscreen"), home, desktop), "fullscreen:");
    }
}

INSTANTIATE_TEST_SUITE_P(OnARealDisplay, OrsanPlacementFullScreenWithAMovie,
                         testing::Values(std::pair{"fluxbox", 3}, std::pair{"openbox", 1}),
                         [](const testing::TestParamInfo<std::pair<const char*, int>>& info) {
                             return std::string(info.param.first);
                         });

// Two monitors, the main window, settings, help and an alert on the second: when that monitor
// goes away, every one of them comes onto the work area of the monitor that remains.
class OrsanPlacementWhenAMonitorGoes : public OrsanPlacementOnARealDisplay,
                                       public testing::WithParamInterface<const char*> {};

TEST_P(OrsanPlacementWhenAMonitorGoes, AMonitorThatGoesAwayTakesNoWindowWithIt) {
    const PrivateHome home;
    OrsanTourRun::Desktop desktop = desktopOf(QLatin1String(GetParam()));
    desktop.screen = QStringLiteral("3840x1080x24");
    desktop.monitors = {QStringLiteral("1920x1080+0+0*"), QStringLiteral("1920x1080+1920+0")};
    expectPassed(tour(QStringLiteral("gone"), home, desktop), "gone:");
}

// GNOME's and KDE's window managers on a server of two real outputs, the second turned off.
INSTANTIATE_TEST_SUITE_P(OnARealDisplay, OrsanPlacementWhenAMonitorGoes,
                         testing::Values("jwm", "metacity", "icewm", "openbox", "mutter", "kwin"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// The movie open panel, kept over the main window, resized by the user: by its corner with the
// mouse (fluxbox answers a resize by the mouse only once the button is let go) or with the window
// manager's keys, Alt+F8 and the arrows, each step of which the window manager answers at once.
// The panel stays where and as large as the user leaves it.
class OrsanPlacementOfResizedPanels
    : public OrsanPlacementOnARealDisplay,
      public testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(OrsanPlacementOfResizedPanels, APanelTheUserResizesStaysWhereAndAsLargeAsTheyLeaveIt) {
    const auto [windowManager, how] = GetParam();
    const PrivateHome home;
    expectPassed(
        OrsanTourRun::run(QStringLiteral("orsan_placement_tour"),
                          {QStringLiteral("resize"), home.path() + QStringLiteral("/shots"),
                           TestMovies::path(TestMovies::Kind::h264Mov25), QLatin1String(how)},
                          home, desktopOf(QLatin1String(windowManager))),
        "resize:");
}

INSTANTIATE_TEST_SUITE_P(
    OnARealDisplay, OrsanPlacementOfResizedPanels,
    testing::Values(std::pair{"fluxbox", "mouse"}, std::pair{"jwm", "mouse"},
                    std::pair{"metacity", "keys"}, std::pair{"icewm", "keys"},
                    std::pair{"xfwm4", "keys"}, std::pair{"mutter", "mouse"},
                    std::pair{"kwin", "mouse"}),
    [](const testing::TestParamInfo<std::pair<const char*, const char*>>& info) {
        return std::string(info.param.first) + "_" + info.param.second;
    });

// The main window maximised or full screen on the second monitor, which goes away: it stays so on
// the monitor that remains, and once the user leaves maximised or full screen it lies on that
// monitor's work area. (xfwm4 maximises a window of the second monitor on the first here.)
class OrsanPlacementWhenAMonitorGoesInAState
    : public OrsanPlacementOnARealDisplay,
      public testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(OrsanPlacementWhenAMonitorGoesInAState, AMaximisedOrFullScreenWindowComesBackToo) {
    const auto [windowManager, state] = GetParam();
    const PrivateHome home;
    OrsanTourRun::Desktop desktop = desktopOf(QLatin1String(windowManager));
    desktop.screen = QStringLiteral("3840x1080x24");
    desktop.monitors = {QStringLiteral("1920x1080+0+0*"), QStringLiteral("1920x1080+1920+0")};
    expectPassed(
        OrsanTourRun::run(QStringLiteral("orsan_placement_tour"),
                          {QStringLiteral("gone"), home.path() + QStringLiteral("/shots"),
                           TestMovies::path(TestMovies::Kind::h264Mov25), QLatin1String(state)},
                          home, desktop),
        "gone:");
}

INSTANTIATE_TEST_SUITE_P(
    OnARealDisplay, OrsanPlacementWhenAMonitorGoesInAState,
    testing::Values(std::pair{"openbox", "maximised"}, std::pair{"openbox", "fullscreen"},
                    std::pair{"jwm", "maximised"}, std::pair{"jwm", "fullscreen"},
                    std::pair{"icewm", "maximised"}, std::pair{"icewm", "fullscreen"},
                    std::pair{"metacity", "maximised"}, std::pair{"metacity", "fullscreen"},
                    std::pair{"fluxbox", "maximised"}, std::pair{"fluxbox", "fullscreen"},
                    std::pair{"mutter", "maximised"}, std::pair{"mutter", "fullscreen"},
                    std::pair{"kwin", "maximised"}, std::pair{"kwin", "fullscreen"}),
    [](const testing::TestParamInfo<std::pair<const char*, const char*>>& info) {
        return std::string(info.param.first) + "_" + info.param.second;
    });
