// A 60 s roll at 25 fps as the main window shows it: the application (model, real FFmpeg
// players, main window) in this process on the offscreen platform, a 70 s 1080p25 H.264 movie
// made at bench time, and a scripted DAW that hands the model one time display every 40 ms
// (due times counted from the roll's start) through the MIDI device's own receive path.
//
// It counts, over the DAW's frames of the roll, the frames the picture area painted once,
// painted more than once and never painted (the goal is each DAW frame once), and the layout
// work the time displays caused in the window (layout requests, resizes and moves of its
// widgets; the goal is none).
//
// The movie is made once with the ffmpeg command-line tool into bench-fixtures/ beside the
// program.

#include "BenchFixtures.h"
#include "Model/AppModel.h"
#include "Platform/LoopbackMidiPort.h"
#include "Platform/UserDefaults.h"
#include "UI/MainWindow/ContentView.h"
#include "UI/OrsanApp.h"
#include "UI/PictureArea/VideoSurfaceView.h"
#include "WidgetBenchSupport.h"
#include "support/ScriptedMotionPreference.h"
#include "support/ScriptedPanelsAndAlerts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 25;
constexpr int kMovieSeconds = 70;
constexpr int kRollSeconds = 60;
constexpr int64_t kFirstRollFrame = 5 * kRate;

QString movie() {
    return requiredBenchMovie(QStringLiteral("h264-1080p25-70s.mov"),
                              {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("testsrc2=size=1920x1080:rate=%1:duration=%2")
                                   .arg(kRate)
                                   .arg(kMovieSeconds),
                               QStringLiteral("-c:v"), QStringLiteral("libx264"),
                               QStringLiteral("-preset"), QStringLiteral("veryfast"),
                               QStringLiteral("-g"), QStringLiteral("50"), QStringLiteral("-bf"),
                               QStringLiteral("2"), QStringLiteral("-pix_fmt"),
                               QStringLiteral("yuv420p")});
}

// The HUI time display of the timeline frame (01:00:00:00 is frame 90000), all eight digits
// in one message, rightmost digit first.
std::vector<uint8_t> timeDisplay(int64_t timelineFrame) {
    const int64_t seconds = timelineFrame / kRate;
    const int64_t fields[4] = {seconds / 3600, seconds / 60 % 60, seconds % 60,
                               timelineFrame % kRate};
    std::vector<uint8_t> bytes{0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x11};
    for (int field = 3; field >= 0; --field) {
        bytes.push_back(static_cast<uint8_t>(fields[field] % 10));
        bytes.push_back(static_cast<uint8_t>(fields[field] / 10));
    }
    bytes.push_back(0xF7);
    return bytes;
}

// Paints of the picture area by the movie frame they drew, and layout work in the window.
class WindowWatch : public QObject {
public:
    WindowWatch(QMainWindow& window, VideoSurfaceView& surface)
        : m_window(window)
        , m_surface(surface) {
        qApp->installEventFilter(this);
    }

    std::atomic<bool> counting{false};
    std::map<int64_t, int> paintsByFrame;
    int layoutRequests = 0;
    int resizes = 0;
    int moves = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!counting.load()) {
            return false;
        }
        if (watched == &m_surface && event->type() == QEvent::Paint) {
            // The paint that follows draws exactly this frame.
            if (const auto frame = m_surface.shownFrame()) {
                ++paintsByFrame[std::llround(frame->time.seconds() * kRate)];
            }
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || (widget != &m_window && !m_window.isAncestorOf(widget))) {
            return false;
        }
        switch (event->type()) {
        case QEvent::LayoutRequest:
            ++layoutRequests;
            break;
        case QEvent::Resize:
            ++resizes;
            break;
        case QEvent::Move:
            ++moves;
            break;
        default:
            break;
        }
        return false;
    }

private:
    QMainWindow& m_window;
    VideoSurfaceView& m_surface;
};

// Runs the event loop until the predicate holds; false after the time-out.
template <typename Predicate>
bool runUntil(Predicate predicate, int timeoutMilliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!predicate()) {
        if (timer.elapsed() > timeoutMilliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void BM_SixtySecondRollPaints(benchmark::State& state) {
    widgetApplication();
    const QString path = movie();
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.plist")));
    (void)defaults.set(QStringLiteral("AppLanguage"), "en");
    ScriptedPanelsAndAlerts panels;
    ScriptedMotionPreference motion;
    const auto link = std::make_shared<LoopbackMidiPort::Link>();
    AppModel::Options options;
    options.openMidiPort = LoopbackMidiPort::opener(link);
    options.diagnosticsLogFilePath = folder.filePath(QStringLiteral("frame-sync.log"));
    options.waveformCacheDirectory = folder.filePath(QStringLiteral("Waveforms"));
    options.overlayPresetDirectory = folder.filePath(QStringLiteral("Overlay Presets"));
    options.systemLog = [](int, const QString&) {};
    options.recoveryDirectory = folder.filePath(QStringLiteral("Recovery"));
    options.revealInFileManager = [](const QString&) {};

    OrsanApp app(defaults, panels, motion, std::move(options));
    app.show();
    AppModel& model = app.model();
    model.movieIntake().openVideos({path}, AppLanguage::english);
    if (!runUntil(
            [&] {
                return model.timelineEditor().mediaInfo().has_value() &&
                       !model.movieIntake().isInspectingMedia();
            },
            60000)) {
        state.SkipWithError("the movie was not inspected");
        return;
    }
    WindowWatch watch(app.mainWindow(), app.content().surface());
    int timecodes = 0;
    QObject::connect(&model.dawInput(), &DawInputService::timecodeChanged, [&] { ++timecodes; });

    const int64_t start = 90000 + kFirstRollFrame;
    const int rollFrames = kRollSeconds * kRate;
    for (auto _ : state) {
        // Located a frame before the roll, then rolled on due times counted from its start.
        link->deliver(timeDisplay(start - 1));
        runUntil([] { return false; }, 1000);
        std::atomic<bool> rolled{false};
        std::atomic<int64_t> latestLateMicroseconds{0};
        watch.counting = true;
        timecodes = 0;
        std::thread daw([&] {
            using Clock = std::chrono::steady_clock;
            const Clock::time_point begin = Clock::now();
            for (int k = 0; k < rollFrames; ++k) {
                const Clock::time_point due = begin + std::chrono::milliseconds(1000 * k / kRate);
                std::this_thread::sleep_until(due);
                const auto late =
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - due);
                latestLateMicroseconds = std::max<int64_t>(latestLateMicroseconds, late.count());
                link->deliver(timeDisplay(start + k));
            }
            rolled = true;
        });
        QElapsedTimer timer;
        timer.start();
        runUntil([&] { return rolled.load(); }, (kRollSeconds + 30) * 1000);
        daw.join();
        // The last display is handled and its frame drawn well within this.
        runUntil([] { return false; }, 300);
        watch.counting = false;
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);

        int once = 0;
        int twice = 0;
        int extraPaints = 0;
        int skipped = 0;
        for (int k = 0; k < rollFrames; ++k) {
            const auto found = watch.paintsByFrame.find(kFirstRollFrame + k);
            if (found == watch.paintsByFrame.end()) {
                ++skipped;
            } else if (found->second == 1) {
                ++once;
            } else {
                ++twice;
                extraPaints += found->second - 1;
            }
        }
        int paints = 0;
        for (const auto& [frame, count] : watch.paintsByFrame) {
            paints += count;
        }
        state.counters["daw_frames"] = rollFrames;
        state.counters["time_displays"] = timecodes;
        state.counters["paints"] = paints;
        state.counters["painted_once"] = once;
        state.counters["painted_twice"] = twice;
        state.counters["extra_paints"] = extraPaints;
        state.counters["skipped"] = skipped;
        state.counters["layout_requests"] = watch.layoutRequests;
        state.counters["resizes"] = watch.resizes;
        state.counters["moves"] = watch.moves;
        state.counters["daw_late_max_ms"] = static_cast<double>(latestLateMicroseconds) / 1000.0;
        std::printf("60 s roll: %d DAW frames, %d time displays handled, %d paints: %d frames "
                    "painted once, %d painted more than once (%d extra paints), %d skipped; "
                    "layout requests %d, resizes %d, moves %d; DAW late at most %.1f ms\n",
                    rollFrames, timecodes, paints, once, twice, extraPaints, skipped,
                    watch.layoutRequests, watch.resizes, watch.moves,
                    static_cast<double>(latestLateMicroseconds) / 1000.0);
    }
}

} // namespace

BENCHMARK(BM_SixtySecondRollPaints)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
