#include "App/OrsanTourRun.h"
#include "support/BusyProcesses.h"
#include "support/TestMovies.h"

#include <QString>
#include <cstdio>
#include <gtest/gtest.h>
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

// Without a MIDI server the start-up alert opens over the main window; the user drags it away by
// its title bar as soon as it shows, then drags the main window: the alert stays where the user
// put it, also when its window moves, and so does the main window.
TEST_F(OrsanPlacementOnARealDisplay, AnAlertOrWindowTheUserMovesStaysWhereTheyPutIt) {
    for (const char* windowManager : {"jwm", "openbox", "fluxbox"}) {
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(QStringLiteral("%1, start %2")
                             .arg(QLatin1String(windowManager))
                             .arg(start)
                             .toStdString());
            const PrivateHome home;
            OrsanTourRun::Desktop desktop = desktopOf(QLatin1String(windowManager));
            desktop.midiServer = false;
            expectPassed(tour(QStringLiteral("drag"), home, desktop), "drag:");
        }
    }
}

// "Full Screen" as the default window size: every launch shows the main window full screen.
// Whether a start goes wrong depends on when the window manager frames the window against when it
// makes it full screen: several launches on a busy machine, most under fluxbox, which frames it
// first most often.
TEST_F(OrsanPlacementOnARealDisplay, FullScreenAsTheDefaultSizeIsFullScreenAtEveryLaunch) {
    const BusyProcesses busy;
    for (const auto& [windowManager, launches] :
         {std::pair{"fluxbox", 8}, std::pair{"openbox", 1}}) {
        const PrivateHome home;
        for (int launch = 1; launch <= launches; ++launch) {
            SCOPED_TRACE(QStringLiteral("%1, launch %2")
                             .arg(QLatin1String(windowManager))
                             .arg(launch)
                             .toStdString());
            expectPassed(
                tour(QStringLiteral("fullscreen"), home, desktopOf(QLatin1String(windowManager))),
                "fullscreen:");
        }
    }
}

// The same with a movie restored from the last run: the window is full screen once the movie's
// picture is known too.
TEST_F(OrsanPlacementOnARealDisplay, FullScreenAsTheDefaultSizeIsFullScreenAtALaunchWithAMovie) {
    const BusyProcesses busy;
    for (const auto& [windowManager, launches] :
         {std::pair{"fluxbox", 3}, std::pair{"openbox", 1}}) {
        const PrivateHome home;
        const OrsanTourRun::Desktop desktop = desktopOf(QLatin1String(windowManager));
        expectPassed(tour(QStringLiteral("movie"), home, desktop), "movie:");
        for (int launch = 1; launch <= launches; ++launch) {
            SCOPED_TRACE(QStringLiteral("%1, launch %2")
                             .arg(QLatin1String(windowManager))
                             .arg(launch)
                             .toStdString());
            expectPassed(tour(QStringLiteral("fullscreen"), home, desktop), "fullscreen:");
        }
    }
}

// Two monitors, the main window, settings, help and an alert on the second: when that monitor
// goes away, every one of them comes onto the work area of the monitor that remains.
TEST_F(OrsanPlacementOnARealDisplay, AMonitorThatGoesAwayTakesNoWindowWithIt) {
    for (const char* windowManager : {"jwm", "metacity", "icewm", "openbox"}) {
        SCOPED_TRACE(windowManager);
        const PrivateHome home;
        OrsanTourRun::Desktop desktop = desktopOf(QLatin1String(windowManager));
        desktop.screen = QStringLiteral("3840x1080x24");
        desktop.monitors = {QStringLiteral("1920x1080+0+0*"), QStringLiteral("1920x1080+1920+0")};
        expectPassed(tour(QStringLiteral("gone"), home, desktop), "gone:");
    }
}
