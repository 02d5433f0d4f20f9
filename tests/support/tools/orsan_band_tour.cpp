// The application as the orsan program builds it, on the display it is given, with one movie and
// no DAW: free run rolls the movie, and the waveform band over the picture is watched while the
// main window's level changes (View ▸ Always on Top on, then off) and while the band is switched
// off and on again in the control bar's waveform panel.
//
// Arguments: SHOTS MOVIE [stored-on]. With "stored-on" the option is stored on before the
// application starts, as a launch after a user left it on.
//
// At each stop the band is judged twice, as the render thread presents it (two photographs of its
// framebuffer 200 ms apart, in which the end of the movie's sound moves left by the distance the
// clock ran) and as the screen shows it (the playhead line runs through the band). Every check is
// printed as "ok: …" or "FAIL: …"; the exit code is the number of failed checks.
#include "Model/AppModel.h"
#include "Model/PortalMotionPreference.h"
#include "Platform/HostClock.h"
#include "Platform/UserDefaults.h"
#include "UI/Kit/PlainIconButton.h"
#include "UI/MainWindow/ContentView.h"
#include "UI/MainWindow/ControlBar.h"
#include "UI/MainWindow/OrsanMenuBar.h"
#include "UI/MainWindow/QtPanelsAndAlerts.h"
#include "UI/OrsanApp.h"
#include "UI/Settings/SettingToggle.h"
#include "UI/Settings/WaveformSettingsSection.h"
#include "UI/WaveformBand/WaveformBandRenderThread.h"
#include "UI/WaveformBand/WaveformOverlayView.h"
#include "support/TourChecks.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>

using namespace TourChecks;

namespace {

// The last column of the band's middle row that shows sound: where the movie's sound ends. The
// sound's bars are blue; the picture beneath is grey with white digits.
int soundEnd(const QImage& band) {
    const int middle = band.height() / 2;
    for (int x = band.width() - 1; x >= 0; --x) {
        const QRgb pixel = band.pixel(x, middle);
        if (qBlue(pixel) > qRed(pixel) + 25) {
            return x;
        }
    }
    return -1;
}

// The band's next presented frame, or nothing when none comes within two seconds.
std::optional<WaveformBandRenderThread::Photograph> photograph(WaveformOverlayView& band) {
    WaveformBandRenderThread* renderThread = band.renderThread();
    if (renderThread == nullptr) {
        return std::nullopt;
    }
    std::future<WaveformBandRenderThread::Photograph> taken = renderThread->photograph();
    // The main thread keeps serving the window system while the frame is drawn.
    QElapsedTimer timer;
    timer.start();
    while (taken.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        if (timer.elapsed() > 2000) {
            return std::nullopt;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    WaveformBandRenderThread::Photograph shot = taken.get();
    if (shot.image.isNull()) {
        return std::nullopt;
    }
    return shot;
}

// The share of the band's rows in which the playhead line shows on the screen.
double playheadOnScreen(WaveformOverlayView& band, const QString& name) {
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    screen.save(
        QDir(shotFolder).filePath(QStringLiteral("screen-") + name + QStringLiteral(".png")));
    const QRect rows = band.bandRect().toAlignedRect().intersected(band.rect());
    const int x =
        band.mapToGlobal(QPoint(static_cast<int>(band.playheadRect().center().x()), 0)).x();
    int lit = 0;
    int counted = 0;
    for (int y = rows.top() + 2; y < rows.bottom() - 2; ++y) {
        const int screenY = band.mapToGlobal(QPoint(0, y)).y();
        if (screenY < 0 || screenY >= screen.height()) {
            continue;
        }
        ++counted;
        // The line is a near white over whatever the band shows there.
        int brightest = 0;
        for (int dx = -1; dx <= 1; ++dx) {
            brightest = std::max(brightest, qGray(screen.pixel(x + dx, screenY)));
        }
        lit += brightest > 200 ? 1 : 0;
    }
    return counted > 0 ? static_cast<double>(lit) / counted : 0.0;
}

// Free run from the movie's first frame, the band judged while it rolls, and free run stopped.
void rollAndJudge(AppModel& model, WaveformOverlayView& band, const QString& name) {
    model.dawInput().toggleFreeRun();
    const bool shown = waitUntil(
        [&] {
            return model.visualTimelineProvider().snapshot().asPlaying() != nullptr &&
                   band.isBandVisible() && band.renderThread() != nullptr &&
                   !band.requiredTileKeys().empty() &&
                   band.installedTileKeys().size() == band.requiredTileKeys().size();
        },
        10000);
    check(shown, name + QStringLiteral(": the band is presented by its render thread"));
    QTest::qWait(300);
    const auto first = photograph(band);
    QTest::qWait(200);
    const auto second = photograph(band);
    check(first && second, name + QStringLiteral(": the render thread presents frames"));
    if (first && second) {
        first->image.save(QDir(shotFolder).filePath(name + QStringLiteral("-first.png")));
        second->image.save(QDir(shotFolder).filePath(name + QStringLiteral("-second.png")));
        const double seconds =
            static_cast<double>(second->targetHostNanos - first->targetHostNanos) / 1e9;
        const double pixels = seconds * band.pixelsPerSecond() * band.backingScale();
        const int moved = soundEnd(first->image) - soundEnd(second->image);
        check(soundEnd(second->image) > second->image.width() / 2 &&
                  std::abs(moved - pixels) <= 3.0,
              name + QStringLiteral(": the sound's end moved %1 px in %2 s (clock: %3 px)")
                         .arg(moved)
                         .arg(seconds, 0, 'f', 3)
                         .arg(pixels, 0, 'f', 1));
    }
    const double lit = playheadOnScreen(band, name);
    check(lit > 0.95, name + QStringLiteral(": the playhead runs through the band on the screen "
                                            "(%1 of its rows)")
                                 .arg(lit, 0, 'f', 2));
    model.dawInput().toggleFreeRun();
}

// Whether the window manager keeps the window above the others.
bool keptAbove(QWidget& window) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()),
                                          QStringLiteral("_NET_WM_STATE")});
    xprop.waitForFinished(5000);
    const QString state = QString::fromLocal8Bit(xprop.readAllStandardOutput()).trimmed();
    std::printf("window state: %s\n", state.toUtf8().constData());
    return state.contains(QStringLiteral("_NET_WM_STATE_ABOVE"));
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    OrsanApp::nameApplication();
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: orsan_band_tour SHOTS MOVIE [stored-on]\n");
        return 100;
    }
    shotFolder = arguments[1];
    QDir().mkpath(shotFolder);
    const bool storedOn = arguments.size() > 3 && arguments[3] == QLatin1String("stored-on");

    UserDefaults& defaults = UserDefaults::standard();
    (void)defaults.set(QStringLiteral("AppLanguage"), QStringLiteral("en"));
    (void)defaults.set(QStringLiteral("AlwaysOnTop"), storedOn);
    QtPanelsAndAlerts panels;
    PortalMotionPreference motion;
    OrsanApp orsan(defaults, panels, motion, AppModel::Options{});
    AppModel& model = orsan.model();
    orsan.show();
    QMainWindow& window = orsan.mainWindow();
    check(QTest::qWaitForWindowExposed(&window), QStringLiteral("main window shown"));

    model.movieIntake().openVideos({arguments[2]}, AppLanguage::english);
    check(waitUntil([&] {
              return model.timelineEditor().mediaInfo().has_value() &&
                     model.waveformController().state() == WaveformAnalysisState::ready();
          }),
          QStringLiteral("the movie is a slot and its sound analysed"));
    auto* band = window.findChild<WaveformOverlayView*>();
    if (band == nullptr) {
        check(false, QStringLiteral("the main window has a waveform band"));
        return failures;
    }
    QTest::qWait(500);

    QAction* alwaysOnTop = orsan.menus().action(QStringLiteral("Always on Top"));
    if (storedOn) {
        check(keptAbove(window), QStringLiteral("stored on: the window is kept above"));
        rollAndJudge(model, *band, QStringLiteral("stored-on"));
    } else {
        rollAndJudge(model, *band, QStringLiteral("before"));
        alwaysOnTop->trigger();
        QTest::qWait(500);
        check(model.mainWindow().alwaysOnTop() && keptAbove(window),
              QStringLiteral("turned on: the window is kept above"));
        rollAndJudge(model, *band, QStringLiteral("on"));
        alwaysOnTop->trigger();
        QTest::qWait(500);
        check(!model.mainWindow().alwaysOnTop() && !keptAbove(window),
              QStringLiteral("turned off: the window is no longer kept above"));
        rollAndJudge(model, *band, QStringLiteral("off"));

        // The band switched off and on in the control bar's panel, with the picture standing.
        ControlBar& bar = orsan.content().controlBar();
        bar.popoverButton(ControlBar::Popover::waveform).click();
        QWidget* panel = bar.popover(ControlBar::Popover::waveform);
        auto* section = panel ? panel->findChild<WaveformSettingsSection*>() : nullptr;
        check(section != nullptr, QStringLiteral("the waveform panel is open"));
        if (section != nullptr) {
            QTest::qWait(300);
            QCheckBox* show = section->enabledToggle()->checkBox();
            show->click();
            QTest::qWait(300);
            check(!band->isBandVisible(), QStringLiteral("unticked: the band is hidden"));
            show->click();
            // How soon it is drawn is a benchmark's figure (WaveformBandRenderThreadBench); here,
            // that it is: the next frames the render thread presents show the sound, without
            // another change of the window.
            QElapsedTimer timer;
            timer.start();
            std::optional<WaveformBandRenderThread::Photograph> shot;
            while (timer.elapsed() < 5000 && !(shot && soundEnd(shot->image) > 0)) {
                shot = photograph(*band);
            }
            check(shot && soundEnd(shot->image) > 0,
                  QStringLiteral("ticked again: the band is drawn (after %1 ms)")
                      .arg(timer.elapsed()));
            if (shot) {
                shot->image.save(QDir(shotFolder).filePath(QStringLiteral("ticked-again.png")));
            }
            QTest::qWait(100);
            const double lit = playheadOnScreen(*band, QStringLiteral("ticked-again"));
            check(lit > 0.95, QStringLiteral("ticked again: the playhead runs through the band on "
                                             "the screen (%1 of its rows)")
                                  .arg(lit, 0, 'f', 2));
        }
    }

    std::printf("tour done failures=%d\n", failures);
    std::fflush(stdout);
    return failures;
}
