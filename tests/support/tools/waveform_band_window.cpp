// A window of 1100 × 700 points whose picture area is black and whose waveform band shows the
// analysed audio of a movie (argument 1) while the visual clock rolls from 1.5 s. Once the band's
// tiles are in, the main thread sleeps for 600 ms and on until the photographs are taken;
// meanwhile a thread of this program takes two photographs of the band from the render side,
// 200 ms apart, writes them into the folder of argument 2 as first.png and second.png and prints
// one line per photograph:
//   photograph <file> <target host ns> <main thread blocked: 0|1>
// then "band pixels_per_second=<pps> scale=<s>". It prints "fallback" and ends with 3 when the
// band is painted by the main thread instead, and ends with 2 when the band never appears.
// ORSAN_BAND_HOLD_SECONDS keeps the window rolling that long afterwards, to look at it, and
// ORSAN_BAND_SCREENSHOT names a file for a photograph of the whole screen taken then.
// ORSAN_BAND_BACKDROP sets the band's backdrop opacity (0 by default) and ORSAN_BAND_GROUND the
// colour of the picture area beneath the band (black by default).
#include "Platform/HostClock.h"
#include "Timeline/PictureSlot.h"
#include "Timeline/ResolvedTimeline.h"
#include "UI/WaveformBand/WaveformBandRenderThread.h"
#include "UI/WaveformBand/WaveformOverlayView.h"
#include "Waveform/WaveformCache.h"
#include "Waveform/WaveformFeatureController.h"
#include "support/EventLoopWaiting.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: waveform_band_window MOVIE FOLDER\n");
        return 1;
    }
    const QString moviePath = QString::fromLocal8Bit(argv[1]);
    const QDir folder(QString::fromLocal8Bit(argv[2]));

    QTemporaryDir cacheFolder;
    WaveformSettings settings = WaveformSettings::standard();
    if (const QString backdrop = qEnvironmentVariable("ORSAN_BAND_BACKDROP"); !backdrop.isEmpty()) {
        settings.backdropOpacity = backdrop.toDouble();
    }
    WaveformFeatureController controller(
        settings, WaveformAnalysisConfiguration::standard(),
        std::make_unique<WaveformCache>(cacheFolder.filePath(QStringLiteral("Waveforms")),
                                        int64_t{64} * 1024 * 1024));
    const QUuid slotID = QUuid::createUuid();
    PictureVersion version;
    version.id = QUuid::createUuid();
    version.mediaInfo = MediaInfo{};
    version.mediaInfo->url = moviePath;
    version.mediaInfo->duration = MediaTime(125, 25);
    const std::vector<PictureSlot> pictureSlots{PictureSlot::make(
        slotID, std::nullopt, "00:00:00:00", true, false, false, {version}, version.id)};
    controller.setActiveSlot(slotID);
    controller.updateTimeline(
        ResolvedTimeline(FrameRate::fps25(),
                         {TimelinePlacement{slotID, 0, 0, 125, FrameRate::fps25()}}, {}),
        pictureSlots);

    // Declared before the window: the band follows it until the window goes.
    VisualTimelinePositionProvider clock;
    QWidget window;
    window.setWindowTitle(QStringLiteral("waveform band"));
    window.setStyleSheet(
        QStringLiteral("background: %1;")
            .arg(qEnvironmentVariable("ORSAN_BAND_GROUND", QStringLiteral("black"))));
    window.resize(1100, 700);
    auto* band = new WaveformOverlayView(&window);
    band->setGeometry(window.rect());
    window.show();
    band->follow(controller, clock);
    if (!waitUntil(
            [&] {
                return !controller.timelineMap().segments().empty() &&
                       controller.timelineMap().segments().front().analysis;
            },
            60000)) {
        std::fprintf(stderr, "no analysis\n");
        return 2;
    }
    // Each stage reached goes to standard error, to tell where a run that never ends stood.
    std::fprintf(stderr, "analysis in\n");
    clock.setSnapshot(VisualTimelineSnapshot::playing(37, MediaTime(1500, 1000),
                                                      HostClock::nowNanoseconds(), 1.0));
    if (!waitUntil(
            [&] {
                return !band->requiredTileKeys().empty() &&
                       band->installedTileKeys().size() == band->requiredTileKeys().size() &&
                       band->inFlightRequestCount() == 0 && band->isBandVisible();
            },
            20000)) {
        std::fprintf(stderr, "no tiles\n");
        return 2;
    }
    std::fprintf(stderr, "tiles in\n");
    WaveformBandRenderThread* renderThread = band->renderThread();
    if (renderThread == nullptr) {
        std::printf("fallback\n");
        return 3;
    }
    waitUntil([] { return false; }, 200);

    std::atomic<bool> blocked = false;
    std::atomic<bool> done = false;
    WaveformBandRenderThread::Photograph first;
    WaveformBandRenderThread::Photograph second;
    bool firstDuringBlock = false;
    bool secondDuringBlock = false;
    std::atomic<bool> unanswered = false;
    // A photograph the render thread never answers ends the tool with what it knows, instead of
    // leaving the test to wait out its time with nothing to show.
    const auto take = [&](WaveformBandRenderThread::Photograph& photograph) {
        std::future<WaveformBandRenderThread::Photograph> taken = renderThread->photograph();
        if (taken.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            unanswered = true;
            return false;
        }
        photograph = taken.get();
        return true;
    };
    std::thread photographer([&] {
        while (!blocked) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        if (take(first)) {
            firstDuringBlock = blocked;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (take(second)) {
                secondDuringBlock = blocked;
            }
        }
        done = true;
    });
    QMetaObject::invokeMethod(
        &application,
        [&] {
            // At least 600 ms, and until both photographs are taken: on a loaded machine the
            // photographer may be late, and a photograph after the block proves nothing.
            blocked = true;
            QThread::msleep(600);
            for (int waited = 0; !done && waited < 10000; ++waited) {
                QThread::msleep(1);
            }
            blocked = false;
        },
        Qt::QueuedConnection);
    waitUntil([&] { return done.load(); }, 70000);
    photographer.join();
    if (unanswered) {
        std::fprintf(stderr,
                     "a photograph was not answered: ticking %d, band visible %d, frames %llu\n",
                     renderThread->isTicking() ? 1 : 0, band->isBandVisible() ? 1 : 0,
                     static_cast<unsigned long long>(renderThread->frameStatistics().frames));
        return 2;
    }

    std::fprintf(stderr, "photographs taken\n");
    const QString firstPath = folder.filePath(QStringLiteral("first.png"));
    const QString secondPath = folder.filePath(QStringLiteral("second.png"));
    if (!first.image.save(firstPath) || !second.image.save(secondPath)) {
        std::fprintf(stderr, "photographs not written\n");
        return 2;
    }
    std::printf("photograph %s %llu %d\n", firstPath.toLocal8Bit().constData(),
                static_cast<unsigned long long>(first.targetHostNanos), firstDuringBlock ? 1 : 0);
    std::printf("photograph %s %llu %d\n", secondPath.toLocal8Bit().constData(),
                static_cast<unsigned long long>(second.targetHostNanos), secondDuringBlock ? 1 : 0);
    std::printf("band pixels_per_second=%g scale=%g\n", band->pixelsPerSecond(),
                band->backingScale());
    std::fflush(stdout);
    std::fprintf(stderr, "closing\n");
    const int hold = qEnvironmentVariableIntValue("ORSAN_BAND_HOLD_SECONDS");
    if (hold > 0) {
        waitUntil([] { return false; }, hold * 1000);
    }
    if (const QString shot = qEnvironmentVariable("ORSAN_BAND_SCREENSHOT"); !shot.isEmpty()) {
        window.screen()->grabWindow(0).save(shot);
    }
    return 0;
}
