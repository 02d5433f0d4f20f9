#include "App/OrsanTourRun.h"
#include "support/TestMovies.h"

#include <QDir>
#include <QProcess>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// The program at the window sizes and places a user gives it, on an X server with a window
// manager, judged from screen photographs (tests/support/tools/orsan_fit_tour).
class OrsanFitOnARealDisplay : public testing::Test {
protected:
    OrsanTourRun tour(const QString& mode) const {
        return OrsanTourRun::run(QStringLiteral("orsan_fit_tour"),
                                 {mode, m_shots, TestMovies::path(TestMovies::Kind::h264Mov25),
                                  TestMovies::path(TestMovies::Kind::h264Mov23_976)},
                                 m_home);
    }

    static void expectPassed(const OrsanTourRun& run) {
        run.expectPassed(
            [](const QString& line) { return line.contains(QStringLiteral("the panel (")); });
    }

    PrivateHome m_home;
    QString m_shots = m_home.path() + QStringLiteral("/shots");
};

} // namespace

// The control bar at 1920, 1100, 960, 900 and 800 px, at the window's least width and at the
// narrowest width that keeps one row, in English and Russian, with the picture on and off, with a
// movie whose name is longer than the bar has room for: no two items painted over each other, every
// text whole or (the movie's name and description) shortened with "…".
TEST_F(OrsanFitOnARealDisplay, TheControlBarNeverOverprintsAtAnyWidthInBothLanguages) {
    const OrsanTourRun run = tour(QStringLiteral("bar"));
    expectPassed(run);
    for (const char* language : {"en", "ru"}) {
        for (const char* width : {"1920", "1100", "960", "900", "800", "least", "one-row"}) {
            const QString where = QStringLiteral("bar: bar-%1-%2 ")
                                      .arg(QLatin1String(language), QLatin1String(width));
            EXPECT_TRUE(run.output.contains(where)) << where.toStdString();
        }
    }
}

// Each panel of the control bar opened with the window against each edge of the screen, in its
// corners and half past the right edge: the panel lies wholly on the screen's available area.
TEST_F(OrsanFitOnARealDisplay, EveryPanelOfTheBarStaysOnTheScreenWhereverTheWindowIs) {
    const OrsanTourRun run = tour(QStringLiteral("panels"));
    expectPassed(run);
    EXPECT_EQ(run.output.count(QStringLiteral(": the panel (")), 7 * 4) << run.output.toStdString();
}

// The same on a 1366 × 768 screen at scale 1.5, where whole points can leave a panel's last
// column of pixels off the screen.
TEST_F(OrsanFitOnARealDisplay, EveryPanelOfTheBarStaysOnAScaledScreenToItsLastPixel) {
    const OrsanTourRun run = OrsanTourRun::run(
        QStringLiteral("orsan_fit_tour"),
        {QStringLiteral("panels"), m_shots, TestMovies::path(TestMovies::Kind::h264Mov25),
         TestMovies::path(TestMovies::Kind::h264Mov23_976)},
        m_home, {QStringLiteral("1366x768x24"), QStringLiteral("1.5"), true});
    expectPassed(run);
    EXPECT_EQ(run.output.count(QStringLiteral(": the panel (")), 7 * 4) << run.output.toStdString();
}

// Check boxes (square and tick, checked and not) and the chosen segment of every segmented
// control stand 3:1 from what is next to them, on the dark panels and in the light settings
// window.
TEST_F(OrsanFitOnARealDisplay, ACheckBoxAndAChosenSegmentShowTheirStateOnDarkAndLightGrounds) {
    const OrsanTourRun run = tour(QStringLiteral("controls"));
    expectPassed(run);
    for (const char* where :
         {"panel-video-audio check box", "panel-waveform check box", "panel-waveform segment",
          "settings-general check box", "settings-general segment", "panel-slots check box"}) {
        EXPECT_TRUE(run.output.contains(QStringLiteral("control: ") + QLatin1String(where)))
            << where;
    }
}

// A project left with unsaved changes by a killed run, then the next run: its recovery prompt
// wide enough for its title in both languages; the import planner's rows keep "Slot 1" beside
// a long file name shortened with "…"; the compare menu's label shortened to the room it has.
TEST_F(OrsanFitOnARealDisplay, NothingIsCutThePromptTheRowTitlesAndTheCompareLabel) {
    // A run that leaves a never-saved project's recovery copy where the next run looks for it.
    QProcess killed;
    QProcessEnvironment environment = m_home.environment(QProcessEnvironment::systemEnvironment());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    killed.setProcessEnvironment(environment);
    const QString dataFolder = m_home.path() + QStringLiteral("/data/Orsan");
    ASSERT_TRUE(QDir().mkpath(dataFolder));
    killed.start(QStringLiteral(ORSAN_TEST_TOOL_DIR "/unsaved_project_session"),
                 {dataFolder, TestMovies::path(TestMovies::Kind::nineFrames)});
    ASSERT_TRUE(killed.waitForStarted(10'000));
    QString said;
    while (!said.contains(QStringLiteral("ready"))) {
        ASSERT_TRUE(killed.waitForReadyRead(60'000)) << killed.readAllStandardError().toStdString();
        said += QString::fromUtf8(killed.readAllStandardOutput());
    }
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(10'000));

    const OrsanTourRun run = tour(QStringLiteral("cuts"));
    expectPassed(run);
    for (const char* where :
         {"prompt-en", "prompt-ru", "planner-en", "planner-ru", "compare-en", "compare-ru"}) {
        EXPECT_TRUE(run.output.contains(QStringLiteral("ok: ") + QLatin1String(where))) << where;
    }
}
