#include "App/OrsanTourRun.h"
#include "support/QStringPrinting.h"
#include "support/TestMovies.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace {

// The program on a desktop of one or two monitors (one X screen split into RandR monitors, as a
// card with two heads reports them) with a window manager, judged from the window manager's
// frames and stacking order and from screen photographs (tests/support/tools/orsan_monitor_tour).
class OrsanMonitorsOnARealDisplay : public testing::Test {
protected:
    OrsanTourRun tour(const QString& mode, const OrsanTourRun::Desktop& desktop) const {
        return OrsanTourRun::run(QStringLiteral("orsan_monitor_tour"),
                                 {mode, m_shots, TestMovies::path(TestMovies::Kind::h264Mov25),
                                  TestMovies::path(TestMovies::Kind::h264Mov23_976)},
                                 m_home, desktop);
    }

    static void expectPassed(const OrsanTourRun& run) {
        run.expectPassed(
            [](const QString& line) { return !line.startsWith(QStringLiteral("ok:")); });
    }

    // A run that leaves a never-saved project's recovery copy where the next run looks for it,
    // as a crash with unsaved work does.
    void leaveRecoveryCopy() const {
        QProcess killed;
        QProcessEnvironment environment =
            m_home.environment(QProcessEnvironment::systemEnvironment());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        killed.setProcessEnvironment(environment);
        const QString dataFolder = m_home.path() + QStringLiteral("/data/Orsan");
        ASSERT_TRUE(QDir().mkpath(dataFolder));
        killed.start(QStringLiteral(ORSAN_TEST_TOOL_DIR "/unsaved_project_session"),
                     {dataFolder, TestMovies::path(TestMovies::Kind::nineFrames)});
        ASSERT_TRUE(killed.waitForStarted(10'000));
        QString said;
        while (!said.contains(QStringLiteral("ready"))) {
            ASSERT_TRUE(killed.waitForReadyRead(60'000))
                << killed.readAllStandardError().toStdString();
            said += QString::fromUtf8(killed.readAllStandardOutput());
        }
        killed.kill();
        ASSERT_TRUE(killed.waitForFinished(10'000));
    }

    PrivateHome m_home;
    QString m_shots = m_home.path() + QStringLiteral("/shots");
};

} // namespace

// Starts after a crash with unsaved work and without a MIDI server, on two monitors: the recovery
// prompt and the MIDI alert are stacked above the main window, the screen shows them in front,
// each centred on the window within 2 px on its monitor, the one in front taking the input and
// the keyboard; clicks on their buttons answer them and free the window.
TEST_F(OrsanMonitorsOnARealDisplay, AlertsAfterACrashAreAboveTheirWindowOnEitherMonitor) {
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(start);
        leaveRecoveryCopy();
        const OrsanTourRun run =
            tour(QStringLiteral("alerts"),
                 {QStringLiteral("3840x1080x24"),
                  {},
                  false,
                  {QStringLiteral("1920x1080+0+0*"), QStringLiteral("1920x1080+1920+0")}});
        expectPassed(run);
        for (const char* when : {"start"}) {
            for (const char* alert : {"recovery prompt", "MIDI alert"}) {
                EXPECT_TRUE(
                    run.output.contains(QStringLiteral("alerts: %1 %2 at ")
                                            .arg(QLatin1String(when), QLatin1String(alert))))
                    << when << ": " << alert;
            }
        }
    }
}

// Where the desktop's top-left corner belongs to a monitor that is not the primary one: the main
// window opens on the primary monitor, and settings, help, the import planner and about open on
// the main window's monitor; a remembered frame keeps its monitor, and a window without one
// follows the main window to the other monitor.
TEST_F(OrsanMonitorsOnARealDisplay, WindowsOpenOnTheMonitorOfTheMainWindow) {
    const OrsanTourRun run =
        tour(QStringLiteral("windows"),
             {QStringLiteral("3520x1080x24"),
              {},
              true,
              {QStringLiteral("1600x900+0+0"), QStringLiteral("1920x1080+1600+0*")}});
    expectPassed(run);
    for (const char* window : {"main", "settings", "help", "planner", "about", "main-moved",
                               "settings-remembered", "about-moved"}) {
        EXPECT_TRUE(run.output.contains(QStringLiteral("windows: ") + QLatin1String(window) +
                                        QStringLiteral(" frame ")))
            << window;
    }
}

// "Remember last" with 1240 × 881 remembered from a larger monitor, started on 1366 × 768: the
// frame, title bar included, lies on the work area, and the remembered size stays until the user
// resizes the window. Several starts under several window managers: each frames the window at its
// own pace. The tests' own slow one answers each move or resize half a second after the one
// before, as a window manager on a busy machine now and then does: the window holds a size the
// program asked for before it knew the frame well after it has asked for the fitted one, and that
// size is still the program's, not the user's. The tests' own late one shows the window 11 s after
// it was asked to, longer than the program waits for a desktop to frame a window on the screen.
// Mutter maximises a window that large itself, and KWin keeps it maximised down the screen while
// the user changes its width; under Mutter the user then tiles the window to the left half of the
// screen (Super+Left): what is remembered is the window's own size, never the desktop's, and the
// next start comes back at the size the user gave it. (KWin says nothing of a tile under X11.)
// Each window manager is a test of its own, well within its time on a busy machine.
struct RememberedSizeRun {
    const char* windowManager;
    int starts;
    // Whether a start after the user's resize is made too.
    bool comeBack;
    // The desktop's keys that tile a window to the left half of the screen; none for none.
    const char* tileKeys = nullptr;
};

class OrsanRememberedSize : public OrsanMonitorsOnARealDisplay,
                            public testing::WithParamInterface<RememberedSizeRun> {};

TEST_P(OrsanRememberedSize, ARememberedSizeIsFittedWithItsFrameAndKept) {
    const RememberedSizeRun& param = GetParam();
    for (int start = 1; start <= param.starts; ++start) {
        SCOPED_TRACE(QStringLiteral("start %1").arg(start).toStdString());
        const PrivateHome home;
        OrsanTourRun::Desktop desktop{QStringLiteral("1366x768x24"), {}, true, {}};
        desktop.windowManager = QLatin1String(param.windowManager);
        const auto run = [&](const QString& mode) {
            QStringList arguments{mode, home.path() + QStringLiteral("/shots"),
                                  TestMovies::path(TestMovies::Kind::h264Mov25),
                                  TestMovies::path(TestMovies::Kind::h264Mov23_976)};
            if (param.tileKeys != nullptr) {
                arguments << QLatin1String(param.tileKeys);
            }
            return OrsanTourRun::run(QStringLiteral("orsan_monitor_tour"), arguments, home,
                                     desktop);
        };
        const OrsanTourRun first = run(QStringLiteral("remembered"));
        expectPassed(first);
        EXPECT_TRUE(first.output.contains(QStringLiteral("remembered: content ")))
            << first.output.toStdString();
        if (param.comeBack) {
            const OrsanTourRun next = run(QStringLiteral("comeback"));
            expectPassed(next);
            EXPECT_TRUE(next.output.contains(QStringLiteral("comeback: content ")))
                << next.output.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OnARealDisplay, OrsanRememberedSize,
                         testing::Values(RememberedSizeRun{"slow", 1, false},
                                         RememberedSizeRun{"late", 1, false},
                                         RememberedSizeRun{"openbox", 2, true},
                                         RememberedSizeRun{"jwm", 1, false},
                                         RememberedSizeRun{"fluxbox", 1, false},
                                         RememberedSizeRun{"mutter", 1, true, "super+Left"},
                                         RememberedSizeRun{"kwin", 1, true}),
                         [](const testing::TestParamInfo<RememberedSizeRun>& info) {
                             return std::string(info.param.windowManager);
                         });

// A first start with nothing remembered, as every new user has: the user maximises the window
// down the screen, narrows it to 800 and quits with it still maximised. The width the user gave it
// and the height the window had are remembered, and the next start comes back at them. (jwm and
// xfwm4 take the window out of maximised as it is resized: the size they leave it is its own.)
class OrsanFirstStartSize : public OrsanMonitorsOnARealDisplay,
                            public testing::WithParamInterface<const char*> {};

TEST_P(OrsanFirstStartSize, TheSizeGivenOnAFirstStartIsKept) {
    const PrivateHome home;
    OrsanTourRun::Desktop desktop;
    desktop.windowManager = QLatin1String(GetParam());
    const auto run = [&](const QString& mode, const QString& extra = {}) {
        QStringList arguments{mode, home.path() + QStringLiteral("/shots"),
                              TestMovies::path(TestMovies::Kind::h264Mov25),
                              TestMovies::path(TestMovies::Kind::h264Mov23_976)};
        if (!extra.isEmpty()) {
            arguments << extra;
        }
        return OrsanTourRun::run(QStringLiteral("orsan_monitor_tour"), arguments, home, desktop);
    };
    const OrsanTourRun first = run(QStringLiteral("firststart"));
    expectPassed(first);
    static const QRegularExpression comesBack(
        QStringLiteral("firststart: comes back at (\\d+) × (\\d+)"));
    const QRegularExpressionMatch size = comesBack.match(first.output);
    ASSERT_TRUE(size.hasMatch()) << first.output.toStdString();
    const OrsanTourRun next =
        run(QStringLiteral("firstcomeback"), size.captured(1) + u'x' + size.captured(2));
    expectPassed(next);
    EXPECT_TRUE(next.output.contains(QStringLiteral("firstcomeback: content ")))
        << next.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(OnARealDisplay, OrsanFirstStartSize,
                         testing::Values("openbox", "jwm", "icewm", "fluxbox", "metacity", "xfwm4",
                                         "mutter", "kwin"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });
