#include "App/OrsanTourRun.h"
#include "support/TestMovies.h"

#include <gtest/gtest.h>

namespace {

// The waveform band of the application's main window, rolled by free run (no DAW), judged as its
// render thread presents it and as the screen shows it (tests/support/tools/orsan_band_tour).
class OrsanBandOnARealDisplay : public testing::Test {
protected:
    OrsanTourRun tour(const QStringList& more = {}) {
        return OrsanTourRun::run(QStringLiteral("orsan_band_tour"),
                                 QStringList{m_home.path() + QStringLiteral("/shots"),
                                             TestMovies::path(TestMovies::Kind::h264Mov25)} +
                                     more,
                                 m_home);
    }

    PrivateHome m_home;
};

} // namespace

// View ▸ Always on Top turned on and off again while the band rolls: the window floats and stops
// floating, and the band goes on scrolling with the clock, the playhead through it on the
// screen. Switched off and on in the control bar's panel, the band is drawn again at once.
TEST_F(OrsanBandOnARealDisplay, TheBandStaysThroughAlwaysOnTopAndComesBackWhenSwitchedOn) {
    const OrsanTourRun run = tour();
    ASSERT_TRUE(run.finished) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("tour done"))) << run.output.toStdString();
    EXPECT_EQ(run.failures(), QString()) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    for (const char* stop : {"before", "on", "off"}) {
        EXPECT_TRUE(run.output.contains(QStringLiteral("ok: ") + QLatin1String(stop) +
                                        QStringLiteral(": the sound's end moved")))
            << stop;
    }
    EXPECT_TRUE(run.output.contains(QStringLiteral("ok: ticked again: the band is drawn")));
}

// A launch with Always on Top stored on: the window floats from the start and its band rolls.
TEST_F(OrsanBandOnARealDisplay, ALaunchWithAlwaysOnTopStoredOnHasItsBand) {
    const OrsanTourRun run = tour({QStringLiteral("stored-on")});
    ASSERT_TRUE(run.finished) << run.output.toStdString();
    EXPECT_EQ(run.failures(), QString()) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("ok: stored-on: the sound's end moved")))
        << run.output.toStdString();
}
