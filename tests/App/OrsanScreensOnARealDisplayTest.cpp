#include "App/OrsanTourRun.h"
#include "support/TestMovies.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// The program on the small and scaled screens people have, judged from screen photographs and
// the window manager's own frames (tests/support/tools/orsan_screen_tour).
class OrsanScreensOnARealDisplay : public testing::Test {
public:
    // Each run in a home of its own: a first start, with no frame remembered.
    static OrsanTourRun tour(const QString& mode, const OrsanTourRun::Desktop& desktop,
                             const QString& scheme = QStringLiteral("light")) {
        const PrivateHome home;
        return OrsanTourRun::run(QStringLiteral("orsan_screen_tour"),
                                 {mode, home.path() + QStringLiteral("/shots"),
                                  TestMovies::path(TestMovies::Kind::h264Mov25),
                                  TestMovies::path(TestMovies::Kind::h264Mov23_976), scheme},
                                 home, desktop);
    }

    static void expectPassed(const OrsanTourRun& run) {
        run.expectPassed([](const QString& line) {
            return !line.startsWith(QStringLiteral("ok:")) &&
                   !line.startsWith(QStringLiteral("FAIL:"));
        });
    }
};

} // namespace

// A first start on a small laptop screen, on a wide one that is too low, and on a scaled one:
// the main window, then settings, help, the import planner and the about window, and settings
// and help at remembered frames larger than the screen, each wholly on the work area with its
// title bar on the screen, at its first size where that fits, else as large as fits, centred.
TEST_F(OrsanScreensOnARealDisplay, EveryWindowOpensWhollyOnSmallAndScaledScreens) {
    struct Screen {
        const char* screen;
        const char* scale;
    };
    for (const Screen& screen :
         {Screen{"1024x768x24", ""}, Screen{"1280x720x24", ""}, Screen{"1366x768x24", "1.5"}}) {
        SCOPED_TRACE(std::string(screen.screen) + " at scale " + screen.scale);
        const OrsanTourRun run =
            tour(QStringLiteral("windows"),
                 {QString::fromLatin1(screen.screen), QString::fromLatin1(screen.scale), true});
        expectPassed(run);
        for (const char* window : {"main", "settings", "help", "planner", "about",
                                   "settings-remembered", "help-remembered"}) {
            EXPECT_TRUE(run.output.contains(QStringLiteral("window: ") + QLatin1String(window) +
                                            QLatin1Char(' ')))
                << window;
        }
    }
}

// Tab through every tab of the settings window, the dark waveform panel, the main window with its
// control bar, menu bar and panels, the import planner, help and about, under a light and a dark
// desktop, in parts for time: every stop, check boxes and chosen and unchosen segments among them,
// shows a mark that stands 3:1 from how the control looks without the focus.
namespace {

struct FocusWalk {
    const char* name;
    const char* scheme;
    const char* places;
    // Kinds of stop the walk must have measured, where.
    std::vector<std::pair<const char*, const char*>> measures;
};

void PrintTo(const FocusWalk& walk, std::ostream* os) {
    *os << walk.scheme << ": " << walk.places;
}

class OrsanFocusOnARealDisplay : public testing::TestWithParam<FocusWalk> {};

const std::vector<std::pair<const char*, const char*>> firstHalf{
    {"settings-general", "QCheckBox"},
    {"settings-general", "(chosen)"},
    {"settings-general", "(not chosen)"},
    {"settings-general", "QComboBox"},
    {"settings-watermarks", "QPlainTextEdit"},
    {"panel-waveform", "QCheckBox"},
    {"panel-waveform", "(chosen)"},
    {"panel-waveform", "(not chosen)"},
    {"panel-waveform", "SteppedSlider"}};
const std::vector<std::pair<const char*, const char*>> secondHalf{
    {"settings-waveform", "QCheckBox"},
    {"settings-waveform", "SteppedSlider"},
    {"settings-presets", "QPushButton"},
    {"settings-diagnostics", "QCheckBox"}};
// The main window with its control bar and the bar's panels.
const std::vector<std::pair<const char*, const char*>> mainAndPanels{
    {"main", "PlainIconButton"}, {"main", "Video Start Timecode"},
    {"main", "QPushButton"},     {"panel-slots", ""},
    {"panel-picture", ""},       {"panel-audio", ""}};
// The import planner, help and about.
const std::vector<std::pair<const char*, const char*>> otherWindows{
    {"planner", "QCheckBox"},
    {"planner", "Video Start Timecode"},
    {"planner", "QPushButton"},
    {"help", "QAbstractButton"},
    {"about", "QPushButton"}};

} // namespace

TEST_P(OrsanFocusOnARealDisplay, EveryStopShowsWhereTheFocusIs) {
    const FocusWalk& walk = GetParam();
    const QString scheme = QString::fromLatin1(walk.scheme);
    const PrivateHome home;
    const OrsanTourRun run = OrsanTourRun::run(
        QStringLiteral("orsan_screen_tour"),
        {QStringLiteral("focus"), home.path() + QStringLiteral("/shots"),
         TestMovies::path(TestMovies::Kind::h264Mov25),
         TestMovies::path(TestMovies::Kind::h264Mov23_976), scheme,
         QString::fromLatin1(walk.places), TestMovies::path(TestMovies::Kind::proResMov25),
         TestMovies::path(TestMovies::Kind::h264Mp4_25)},
        home);
    OrsanScreensOnARealDisplay::expectPassed(run);
    for (const auto& [where, control] : walk.measures) {
        const QString stop = QStringLiteral("focus: %1-%2 stop ").arg(QLatin1String(where), scheme);
        bool measured = false;
        for (const QString& line : run.output.split(u'\n')) {
            measured = measured || (line.startsWith(stop) && line.contains(QLatin1String(control)));
        }
        EXPECT_TRUE(measured) << where << ": " << control;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, OrsanFocusOnARealDisplay,
    testing::Values(
        FocusWalk{"GeneralToWatermarksAndPanel", "light", "general,timecode,watermarks,panel",
                  firstHalf},
        FocusWalk{"WaveformToDiagnostics", "light", "waveform,presets,diagnostics", secondHalf},
        FocusWalk{"MainWindowAndPanels", "light", "main,panels", mainAndPanels},
        FocusWalk{"PlannerHelpAndAbout", "light", "planner,help,about", otherWindows},
        FocusWalk{"GeneralToWatermarksAndPanel", "dark", "general,timecode,watermarks,panel",
                  firstHalf},
        FocusWalk{"WaveformToDiagnostics", "dark", "waveform,presets,diagnostics", secondHalf},
        FocusWalk{"MainWindowAndPanels", "dark", "main,panels", mainAndPanels},
        FocusWalk{"PlannerHelpAndAbout", "dark", "planner,help,about", otherWindows}),
    [](const testing::TestParamInfo<FocusWalk>& info) {
        return std::string(info.param.scheme) + info.param.name;
    });

// The inline timecode of help's "First start" reads 4.5:1 against the page in both schemes.
TEST_F(OrsanScreensOnARealDisplay, HelpsInlineCodeReadsInBothSchemes) {
    for (const char* scheme : {"light", "dark"}) {
        SCOPED_TRACE(scheme);
        expectPassed(
            tour(QStringLiteral("help"), OrsanTourRun::Desktop{}, QString::fromLatin1(scheme)));
    }
}

// With no MIDI server the start-up error alert opens over the main window and goes with it when
// the window is moved.
TEST_F(OrsanScreensOnARealDisplay, TheStartUpErrorAlertOpensOverItsWindowAndStaysOverIt) {
    const OrsanTourRun run =
        tour(QStringLiteral("alert"), {QStringLiteral("1920x1080x24"), {}, false});
    expectPassed(run);
    EXPECT_TRUE(run.output.contains(QStringLiteral("alert: opened"))) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("alert: moved"))) << run.output.toStdString();
}
