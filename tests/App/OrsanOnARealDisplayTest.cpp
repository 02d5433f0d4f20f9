#include "support/JackServerGuard.h"
#include "support/PrivateHome.h"
#include "support/TestMovies.h"
#include "support/XvfbServerGuard.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The tour of the application's windows on a real X server with a window manager: what the
// offscreen platform cannot show (a popup closing when a dialog appears, windows stacked and
// focused by a window manager) is seen here.
class OrsanOnARealDisplay : public testing::Test {
protected:
    QStringList photographs() const {
        return QDir(m_shots).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    }

    PrivateHome m_home;
    QString m_shots = m_home.path() + QStringLiteral("/shots");
};

TEST_F(OrsanOnARealDisplay, TheSlotListSettingsPlannerHelpAndAboutAsAPersonSeesThem) {
    // The MIDI ports open on a server of the test's own, so no error alert covers the tour.
    JackServerGuard jack;
    ASSERT_TRUE(jack.isRunning()) << jack.errorText().toStdString();
    XvfbServerGuard display;
    ASSERT_TRUE(display.isRunning()) << display.errorText().toStdString();

    QProcessEnvironment environment = m_home.environment(display.environment());
    environment.insert(QStringLiteral("ORSAN_DEBUG_SHOT_DIR"), m_shots);
    environment.insert(QStringLiteral("ORSAN_MIDI_BACKEND"), QStringLiteral("jack"));

    QProcess tour;
    tour.setProcessEnvironment(environment);
    tour.setProcessChannelMode(QProcess::MergedChannels);
    tour.start(QStringLiteral(ORSAN_TEST_TOOL_DIR "/orsan_desktop_tour"),
               {m_shots, TestMovies::path(TestMovies::Kind::h264Mov25),
                TestMovies::path(TestMovies::Kind::proResMov25),
                TestMovies::path(TestMovies::Kind::h264Mp4_25)});
    ASSERT_TRUE(tour.waitForStarted(10000));
    const bool finished = tour.waitForFinished(240000);
    const QString output = QString::fromUtf8(tour.readAll());
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(tour.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(tour.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(
        output.contains(QStringLiteral("ok: slot list stays up while its rename dialog runs")))
        << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("FAIL:"))) << output.toStdString();

    // A photograph of every stop, each a picture of the real screen.
    QStringList expected{QStringLiteral("screen-main.png"),
                         QStringLiteral("slot-list.png"),
                         QStringLiteral("screen-slot-list-rename.png"),
                         QStringLiteral("slot-list-renamed.png"),
                         QStringLiteral("planner.png"),
                         QStringLiteral("help.png"),
                         QStringLiteral("about.png")};
    for (const char* language : {"en", "ru"}) {
        for (const char* tab :
             {"general", "timecode", "watermarks", "waveform", "presets", "diagnostics"}) {
            expected << QStringLiteral("settings-%1-%2.png")
                            .arg(QLatin1String(language), QLatin1String(tab));
        }
    }
    const QStringList taken = photographs();
    for (const QString& name : expected) {
        EXPECT_TRUE(taken.contains(name)) << name.toStdString();
    }
    const QImage screen(QDir(m_shots).filePath(QStringLiteral("screen-slot-list-rename.png")));
    EXPECT_EQ(screen.size(), QSize(1920, 1080));
    // The photographer's own pictures of the windows, the main window's among them.
    EXPECT_FALSE(taken.filter(QStringLiteral("window-")).isEmpty())
        << taken.join(u' ').toStdString();
}

} // namespace
