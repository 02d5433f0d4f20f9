#include "App/OrsanTourRun.h"
#include "support/TestMovies.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

class OrsanDesktopReadingOnARealDisplay : public testing::Test {
protected:
    PrivateHome m_home;
    QString m_shots = m_home.path() + QStringLiteral("/shots");
};

} // namespace

// Every text of the empty picture area, the control bar's panels, the slot list, the import planner
// (with rows already on the timeline), the settings window and the Open Recent menu, read from
// the screen in English on a fresh home and in Russian after the language changed: 4.5:1 against
// the ground beside it, 3:1 for secondary text (4.5:1 for the empty area's instruction and the
// menu's folder lines);
// nothing a user must read cut without an ellipsis; the settings and help windows under their own
// titles, the help's bullets dimmed and 8 px from their text.
TEST_F(OrsanDesktopReadingOnARealDisplay, EveryTextIsReadableWholeAndTitledInBothLanguages) {
    const OrsanTourRun run =
        OrsanTourRun::run(QStringLiteral("orsan_readability_tour"),
                          {m_shots, TestMovies::path(TestMovies::Kind::h264Mov25),
                           TestMovies::path(TestMovies::Kind::h264Mov23_976),
                           TestMovies::path(TestMovies::Kind::proResMov25),
                           TestMovies::path(TestMovies::Kind::h264Mp4_25)},
                          m_home);
    ASSERT_TRUE(run.finished) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("tour done"))) << run.output.toStdString();
    EXPECT_EQ(run.failures(), QString()) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // Both languages went through every stop.
    for (const char* stop :
         {"empty-state", "panel-picture", "panel-video-audio", "panel-waveform", "slot-list",
          "planner", "settings-%1-general", "settings-%1-diagnostics", "recent"}) {
        for (const char* language : {"en", "ru"}) {
            QString name = QString::fromLatin1(stop);
            name = name.contains(QStringLiteral("%1")) ? name.arg(QLatin1String(language))
                                                       : name + u'-' + QLatin1String(language);
            EXPECT_TRUE(run.output.contains(QStringLiteral("contrast: ") + name + u' '))
                << name.toStdString();
        }
    }
}
