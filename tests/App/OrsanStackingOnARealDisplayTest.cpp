#include "App/OrsanTourRun.h"
#include "support/TestMovies.h"

#include <cstdio>
#include <gtest/gtest.h>

// The program under several window managers, judged from the stacking the X server holds, screen
// photographs and the keyboard's focus (tests/support/tools/orsan_stacking_tour).
namespace {

class OrsanStackingOnARealDisplay : public testing::TestWithParam<const char*> {
protected:
    OrsanTourRun tour(const QString& mode, OrsanTourRun::Desktop desktop) const {
        desktop.windowManager = QString::fromLatin1(GetParam());
        return OrsanTourRun::run(QStringLiteral("orsan_stacking_tour"),
                                 {mode, m_home.path() + QStringLiteral("/shots"),
                                  TestMovies::path(TestMovies::Kind::h264Mov25),
                                  TestMovies::path(TestMovies::Kind::h264Mov23_976)},
                                 m_home, desktop);
    }

    static void expectPassed(const OrsanTourRun& run) {
        // The figures measured, for the log of a run that passes as well.
        run.expectPassed([](const QString& line) {
            return line.startsWith(QStringLiteral("stacking:")) ||
                   line.startsWith(QStringLiteral("question:")) ||
                   line.startsWith(QStringLiteral("fullscreen:"));
        });
    }

    PrivateHome m_home;
};

} // namespace

// With "Always on Top" on, settings, help, about, the import planner and the movie panel open
// above the main window, in front of it and with the keyboard, and stay in front of it when the
// main window is clicked; ticking "Always on Top" in the settings window leaves it in front, and
// the next click on it lands in it.
TEST_P(OrsanStackingOnARealDisplay, NothingTheProgramOpensGoesUnderItsFloatingMainWindow) {
    const OrsanTourRun run = tour(QStringLiteral("floating"), OrsanTourRun::Desktop{});
    expectPassed(run);
    for (const char* window :
         {"settings opened", "help opened", "about opened", "import planner opened",
          "movie panel opened", "settings after \"Always on Top\" was ticked in it"}) {
        EXPECT_TRUE(run.output.contains(QStringLiteral("stacking: ") + QLatin1String(window)))
            << window;
    }
}

// On two monitors, the floating main window on the one that is not the primary and another
// program active on the primary: the unsaved-changes question a second launch's project brings
// opens centred on the main window, on its monitor, above it.
TEST_P(OrsanStackingOnARealDisplay, AQuestionOpensOverItsWindowWhicheverProgramIsActive) {
    const OrsanTourRun run =
        tour(QStringLiteral("question"),
             {QStringLiteral("3840x1080x24"),
              {},
              true,
              {QStringLiteral("1920x1080+0+0*"), QStringLiteral("1920x1080+1920+0")},
              {}});
    expectPassed(run);
    EXPECT_TRUE(run.output.contains(QStringLiteral("question: at "))) << run.output.toStdString();
}

// "Full Screen" as the default window size and no movie: Escape, F11 and View ▸ Full Screen
// take the window out of full screen and back; Escape closes the settings window over it first.
TEST_P(OrsanStackingOnARealDisplay, FullScreenCanAlwaysBeLeftAndEnteredAgain) {
    const OrsanTourRun run = tour(QStringLiteral("fullscreen"), OrsanTourRun::Desktop{});
    expectPassed(run);
    EXPECT_TRUE(run.output.contains(QStringLiteral("ok: View ▸ Full Screen enters full screen")))
        << run.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, OrsanStackingOnARealDisplay,
                         testing::Values("openbox", "jwm", "icewm", "mutter", "kwin"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// Help, settings and the import planner are windows of their own kind under every window manager:
// each has a taskbar entry, is minimised and maximised on its own (minimising it leaves the main
// window on the screen), and the Help and settings commands bring a minimised help or settings
// window back; with the main window as it is, and floating. With the main window floating and help
// maximised, the main window brought forward from the taskbar has the keyboard and is in view; the
// main window minimised and brought back leaves help as it was, shown or minimised by the user.
class OrsanWindowKindsOnARealDisplay : public OrsanStackingOnARealDisplay {};

TEST_P(OrsanWindowKindsOnARealDisplay, HelpSettingsAndThePlannerAreWindowsOfTheirOwnKind) {
    const OrsanTourRun run = tour(QStringLiteral("kinds"), OrsanTourRun::Desktop{});
    run.expectPassed([](const QString& line) { return line.startsWith(QStringLiteral("kinds:")); });
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, OrsanWindowKindsOnARealDisplay,
                         testing::Values("openbox", "jwm", "icewm", "fluxbox", "metacity", "xfwm4",
                                         "mutter", "kwin"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// With the main window floating and help, settings or the import planner open, the window the user
// turns to has the keyboard under every window manager (the X server sends it the keys and the
// program hands them to it): a click on the main window beside the companion, the main window
// brought forward from the taskbar, and the main window minimised and brought back each give it
// the keyboard while the companion stays in front of it; the settings command then opens settings
// while help is up, after the taskbar and after a click. A desktop that lifts the main window over
// help again and again on its own has help stacked above it again a few times, and is then left to
// it. Help the user minimised stays minimised as the main window is clicked or brought forward.
class OrsanKeyboardOnARealDisplay : public OrsanStackingOnARealDisplay {};

TEST_P(OrsanKeyboardOnARealDisplay, TheWindowTheUserTurnsToHasTheKeyboard) {
    const OrsanTourRun run = tour(QStringLiteral("keyboard"), OrsanTourRun::Desktop{});
    run.expectPassed(
        [](const QString& line) { return line.startsWith(QStringLiteral("keyboard:")); });
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, OrsanKeyboardOnARealDisplay,
                         testing::Values("openbox", "jwm", "icewm", "fluxbox", "metacity", "xfwm4",
                                         "mutter", "kwin"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// A window that goes with the main window, opened, brought back or taken out of maximised by the
// user, is in view with the keyboard: help and settings opened by their commands from the main
// window in full screen; help maximised over the floating main window; help taken out of
// maximised from the taskbar once the main window was brought forward over it; help minimised
// and brought back from the taskbar.
class OrsanCompanionsOnARealDisplay : public OrsanStackingOnARealDisplay {};

TEST_P(OrsanCompanionsOnARealDisplay, ACompanionTheUserTurnsToIsInViewWithTheKeyboard) {
    const OrsanTourRun run = tour(QStringLiteral("companions"), OrsanTourRun::Desktop{});
    run.expectPassed(
        [](const QString& line) { return line.startsWith(QStringLiteral("companions:")); });
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, OrsanCompanionsOnARealDisplay,
                         testing::Values("openbox", "jwm", "icewm", "fluxbox", "metacity", "xfwm4",
                                         "mutter", "kwin"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// A window the user opens from the main window in full screen comes forward over it with the
// keyboard, and nothing of the program floats above another program's window unless the user chose
// "Always on Top": help and settings by their keys and the import planner, each closed by Escape; a
// question of the main window, asked once the user brought the main window forward with help open,
// in view above help with the keyboard, and the same question asked from the settings window in
// front, in view above settings with the keyboard; another program's window brought forward beside
// the main window in full screen with help and settings open, in view, and a click into it lands in
// it; Escape, F11 and F11 with help and settings open leave the keyboard in the main window, and
// leave help and settings at the main window's level; a question asked then, windowed.
class OrsanTurnsOnARealDisplay : public OrsanStackingOnARealDisplay {
protected:
    static void expectTurnsPassed(const OrsanTourRun& run) {
        run.expectPassed(
            [](const QString& line) { return line.startsWith(QStringLiteral("turns:")); });
    }
};

TEST_P(OrsanTurnsOnARealDisplay,
       WhatTheUserOpensOverTheFullScreenWindowComesForwardWithTheKeyboard) {
    expectTurnsPassed(tour(QStringLiteral("turns"), OrsanTourRun::Desktop{}));
}

// The same with the main window floating: help, settings and the planner float with it.
TEST_P(OrsanTurnsOnARealDisplay, AndSoWithTheMainWindowAlwaysOnTop) {
    expectTurnsPassed(tour(QStringLiteral("turns-floating"), OrsanTourRun::Desktop{}));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, OrsanTurnsOnARealDisplay,
                         testing::Values("openbox", "jwm", "icewm", "fluxbox", "metacity", "xfwm4",
                                         "mutter", "kwin"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });
