// Quitting the built program from its window: the time from Ctrl+Q to the program's exit, on a
// private X server with a window manager, the MIDI ports on a JACK server of the benchmark's own,
// with a movie just added and not saved (the quit writes its recovery copy), idle and with one
// busy process per core, as beside a DAW (goal: within a second). The test suite checks that the
// program ends and that a launch made meanwhile opens its own project; how soon is measured here.
//
// Needs jackd (Debian package "jackd2"), Xvfb, openbox and xdotool.
#include "BenchFixtures.h"
#include "support/BusyProcesses.h"
#include "support/JackServerGuard.h"
#include "support/PrivateHome.h"
#include "support/XvfbServerGuard.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <optional>

namespace {

QStringList xdotool(const QProcessEnvironment& environment, const QStringList& arguments) {
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    tool.waitForFinished(20000);
    return QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// A shown window of the process, once there is one.
std::optional<QString> shownWindow(const QProcessEnvironment& environment, qint64 processID) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000) {
        const QStringList found =
            xdotool(environment, {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--pid"), QString::number(processID),
                                  QStringLiteral("--name"), QStringLiteral("Orsan|Untitled")});
        if (!found.isEmpty()) {
            return found.front();
        }
        QThread::msleep(100);
    }
    return std::nullopt;
}

void BM_QuitFromTheWindow(benchmark::State& state) {
    const bool busy = state.range(0) != 0;
    QString error;
    const QString movie = benchMovie(
        QStringLiteral("quit-h264-25.mov"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=1280x720:rate=25:duration=10"), QStringLiteral("-c:v"),
         QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")},
        error);
    if (movie.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    JackServerGuard jack;
    XvfbServerGuard display;
    if (!jack.isRunning() || !display.isRunning()) {
        state.SkipWithError("no JACK server or no X server");
        return;
    }
    double longest = 0;
    double total = 0;
    int quits = 0;
    for (auto _ : state) {
        const PrivateHome home;
        QProcessEnvironment environment = home.environment(display.environment());
        environment.insert(QStringLiteral("ORSAN_MIDI_BACKEND"), QStringLiteral("jack"));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(ORSAN_APP_BINARY), {});
        const std::optional<QString> window = program.waitForStarted(10000)
                                                  ? shownWindow(environment, program.processId())
                                                  : std::nullopt;
        if (!window) {
            state.SkipWithError("the program's window did not show");
            return;
        }
        // File ▸ Open Video… with the movie typed into the file dialog: unsaved work.
        xdotool(environment, {QStringLiteral("windowactivate"), QStringLiteral("--sync"), *window});
        xdotool(environment, {QStringLiteral("key"), QStringLiteral("ctrl+o")});
        QThread::msleep(1500);
        xdotool(environment,
                {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), movie});
        xdotool(environment, {QStringLiteral("key"), QStringLiteral("Return")});
        QThread::msleep(3000);
        std::optional<BusyProcesses> load;
        if (busy) {
            load.emplace();
        }
        xdotool(environment, {QStringLiteral("windowactivate"), QStringLiteral("--sync"), *window});
        QElapsedTimer sinceQuit;
        sinceQuit.start();
        xdotool(environment, {QStringLiteral("key"), QStringLiteral("ctrl+q")});
        if (!program.waitForFinished(20000)) {
            program.kill();
            program.waitForFinished();
            state.SkipWithError("the program did not end");
            return;
        }
        const double milliseconds = static_cast<double>(sinceQuit.nsecsElapsed()) / 1e6;
        longest = std::max(longest, milliseconds);
        total += milliseconds;
        ++quits;
    }
    state.counters["quit_ms"] = quits > 0 ? total / quits : 0;
    state.counters["longest_quit_ms"] = longest;
}
BENCHMARK(BM_QuitFromTheWindow)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"busy"})
    ->Iterations(3)
    ->Unit(benchmark::kSecond);

} // namespace
