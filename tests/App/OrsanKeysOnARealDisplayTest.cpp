#include "App/OrsanTourRun.h"
#include "support/TestMovies.h"

#include <cstdio>
#include <gtest/gtest.h>

// The import planner worked from the keyboard, with keys the X server delivers to the focused
// window (tests/support/tools/orsan_keys_tour): Return in the Scheme drop-down, its list open or
// closed, chooses there and leaves the planner open; Return where no control takes it confirms.
TEST(OrsanKeysOnARealDisplay, ReturnInTheSchemeDropDownChoosesAndNeverConfirms) {
    PrivateHome home;
    const OrsanTourRun run =
        OrsanTourRun::run(QStringLiteral("orsan_keys_tour"),
                          {QStringLiteral("planner"), TestMovies::path(TestMovies::Kind::h264Mov25),
                           TestMovies::path(TestMovies::Kind::h264Mov23_976),
                           TestMovies::path(TestMovies::Kind::proResMov25)},
                          home);
    ASSERT_TRUE(run.finished) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("tour done"))) << run.output.toStdString();
    EXPECT_EQ(run.failures(), QString()) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("ok: Return in a field confirms the plan")))
        << run.output.toStdString();
}

namespace {

OrsanTourRun keysTour(const QString& mode) {
    const PrivateHome home;
    return OrsanTourRun::run(QStringLiteral("orsan_keys_tour"),
                             {mode, home.path() + QStringLiteral("/shots"),
                              TestMovies::path(TestMovies::Kind::h264Mov25)},
                             home);
}

void expectPassed(const OrsanTourRun& run) {
    // The figures measured, for the log of a run that passes as well.
    run.expectPassed([](const QString& line) {
        return line.startsWith(QStringLiteral("trap:")) ||
               line.startsWith(QStringLiteral("hidden:"));
    });
}

} // namespace

// The start-timecode field in the main window's bar keeps Tab and Shift+Tab for its groups, and
// lets the focus out with Ctrl+Tab, Ctrl+Shift+Tab and Escape: no keyboard trap.
TEST(OrsanKeysOnARealDisplay, CtrlTabAndEscapeTakeTheFocusOutOfTheStartTimecodeField) {
    const OrsanTourRun run = keysTour(QStringLiteral("trap"));
    expectPassed(run);
    EXPECT_TRUE(run.output.contains(QStringLiteral("ok: Ctrl+Tab goes on to the reset button")))
        << run.output.toStdString();
}

// With a movie in and the pointer away the control bar is hidden: the keyboard's focus brought
// into it shows it, and a key never presses one of its buttons unseen.
TEST(OrsanKeysOnARealDisplay, TheFocusInTheHiddenControlBarShowsIt) {
    const OrsanTourRun run = keysTour(QStringLiteral("hidden"));
    expectPassed(run);
    EXPECT_TRUE(run.output.contains(QStringLiteral("ok: the focus on")))
        << run.output.toStdString();
}
