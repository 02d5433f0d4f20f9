#include "App/OrsanTourRun.h"
#include "support/TestMovies.h"

#include <gtest/gtest.h>

// The import planner worked from the keyboard, with keys the X server delivers to the focused
// window (tests/support/tools/orsan_keys_tour): Return in the Scheme drop-down, its list open or
// closed, chooses there and leaves the planner open; Return where no control takes it confirms.
TEST(OrsanKeysOnARealDisplay, ReturnInTheSchemeDropDownChoosesAndNeverConfirms) {
    PrivateHome home;
    const OrsanTourRun run = OrsanTourRun::run(QStringLiteral("orsan_keys_tour"),
                                               {TestMovies::path(TestMovies::Kind::h264Mov25),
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
