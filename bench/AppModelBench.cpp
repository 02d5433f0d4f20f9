// The application model on the DAW's road: what one second of rolling HUI traffic costs in
// accept(), with the diagnostics log off and on, how many published values it announces
// (only changes are announced, so a steady connection repaints nothing), the cost of one
// signal tick, and how late the 50 ms tick fires over a minute of the real event loop.
//
// BM_SignalTickOnTheRealClock runs for ORSAN_BENCH_TICK_SECONDS seconds (60 by default).
#include "BenchFixtures.h"
#include "BenchModelParts.h"

#include "Midi/HUIPacketReader.h"
#include "Model/AppModel.h"
#include "Platform/LoopbackMidiPort.h"
#include "Platform/OneShotScheduler.h"
#include "support/ScriptedMotionPreference.h"
#include "support/ScriptedPanelsAndAlerts.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

namespace {

constexpr uint64_t millisecond = 1'000'000;

// A model over temporary defaults and a loopback port, counting the lines the logger is
// given and the published values it announces.
struct BenchModel : BenchModelParts {
    explicit BenchModel(bool logging) {
        benchApplication();
        (void)standard.set(QStringLiteral("DebugLoggingEnabled"), logging);
        AppModel::Options options = modelOptions();
        options.systemLog = [this](int, const QString&) {
            lines.fetch_add(1, std::memory_order_relaxed);
        };
        model = makeModel(options);
        const auto count = [this] { ++otherSignals; };
        QObject::connect(&model->dawInput(), &DawInputService::timecodeChanged,
                         [this] { ++timecodeSignals; });
        QObject::connect(&model->dawInput(), &DawInputService::isConnectedChanged, count);
        QObject::connect(&model->dawInput(), &DawInputService::huiConnectionStateChanged, count);
        QObject::connect(&model->dawInput(), &DawInputService::hasReceivedHUITimeDisplayChanged,
                         count);
        QObject::connect(&model->dawInput().videoSurface(), &PublishedVideoSurfaceState::changed,
                         count);
    }

    std::atomic<int64_t> lines{0};
    int64_t timecodeSignals = 0;
    int64_t otherSignals = 0;
    std::unique_ptr<AppModel> model;
    // Reads each packet once, as the device's receive thread does before handing it over.
    HUIPacketReader reader;

    void accept(const std::vector<uint8_t>& packet, uint64_t hostTime) {
        model->dawInput().accept(packet, hostTime, reader.read(packet).display);
    }
};

using Packet = std::vector<uint8_t>;

// One second of a DAW rolling at 25 fps from 01:00:<second>:00, as it arrives: a ping, the
// whole display at the second's first frame, then the two frame digits of each frame.
std::vector<Packet> rollingSecond(int second) {
    const Packet header{0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x11};
    std::vector<Packet> packets{{0x90, 0x00, 0x00}};
    Packet whole = header;
    for (uint8_t digit :
         {0, 0, static_cast<int>(second % 10), static_cast<int>(second / 10), 0, 0, 1, 0}) {
        whole.push_back(digit);
    }
    whole.push_back(0xF7);
    packets.push_back(whole);
    for (uint8_t frame = 1; frame < 25; ++frame) {
        Packet update = header;
        update.push_back(frame % 10);
        update.push_back(frame / 10);
        update.push_back(0xF7);
        packets.push_back(update);
    }
    return packets;
}

void BM_AcceptOneSecondOfRollingTraffic(benchmark::State& state) {
    const bool logging = state.range(0) != 0;
    BenchModel bench(logging);
    std::vector<std::vector<Packet>> minute;
    for (int second = 0; second < 60; ++second) {
        minute.push_back(rollingSecond(second));
    }
    uint64_t hostTime = 1'000'000 * millisecond;
    size_t second = 0;
    int64_t packets = 0;
    for (auto _ : state) {
        for (const Packet& packet : minute[second]) {
            bench.accept(packet, hostTime);
            hostTime += 40 * millisecond;
        }
        packets += static_cast<int64_t>(minute[second].size());
        second = (second + 1) % minute.size();
    }
    bench.model->diagnostics().waitForPendingWrites();
    state.SetItemsProcessed(packets);
    state.SetLabel(logging ? "logging on" : "logging off");
    // Per second of traffic.
    state.counters["log_lines"] = benchmark::Counter(static_cast<double>(bench.lines.load()),
                                                     benchmark::Counter::kAvgIterations);
    state.counters["timecode_signals"] = benchmark::Counter(
        static_cast<double>(bench.timecodeSignals), benchmark::Counter::kAvgIterations);
    state.counters["other_signals"] = benchmark::Counter(static_cast<double>(bench.otherSignals),
                                                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AcceptOneSecondOfRollingTraffic)->Arg(0)->Arg(1);

void BM_SignalTimerTick(benchmark::State& state) {
    BenchModel bench(false);
    const Packet ping{0x90, 0x00, 0x00};
    bench.accept(ping, HostClock::nowNanoseconds());
    for (auto _ : state) {
        bench.model->signalTimerTick();
    }
}
BENCHMARK(BM_SignalTimerTick);

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

// The started model's own 50 ms timer on the real event loop: how late each firing comes
// against the grid of the first firing plus whole intervals, and how far apart firings are.
void BM_SignalTickOnTheRealClock(benchmark::State& state) {
    const int seconds = qEnvironmentVariableIsSet("ORSAN_BENCH_TICK_SECONDS")
                            ? qEnvironmentVariableIntValue("ORSAN_BENCH_TICK_SECONDS")
                            : 60;
    for (auto _ : state) {
        BenchModel bench(false);
        // The timer starts inside start(), after the MIDI device is made.
        const uint64_t startedBefore = HostClock::nowNanoseconds();
        bench.model->start();
        std::vector<uint64_t> firings;
        firings.reserve(static_cast<size_t>(seconds) * 25);
        QObject::connect(bench.model->signalTimer(), &QTimer::timeout,
                         [&firings] { firings.push_back(HostClock::nowNanoseconds()); });
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        const double elapsedSeconds =
            static_cast<double>(HostClock::nowNanoseconds() - startedBefore) / 1e9;

        std::vector<double> lateness;
        std::vector<double> intervals;
        const uint64_t interval = 50 * millisecond;
        for (size_t i = 1; i < firings.size(); ++i) {
            intervals.push_back(static_cast<double>(firings[i] - firings[i - 1]) / 1e6);
        }
        // Qt keeps a precise timer on its grid of whole intervals from its start, and starts
        // a new grid from a firing that came more than an interval late. The start is taken
        // a little early, so lateness reads slightly high, never low.
        uint64_t reanchored = 0;
        uint64_t due = startedBefore + interval;
        for (const uint64_t firing : firings) {
            lateness.push_back(static_cast<double>(static_cast<int64_t>(firing - due)) / 1e6);
            if (due + interval < firing) {
                ++reanchored;
                due = firing + interval;
            } else {
                due += interval;
            }
        }
        state.counters["ticks"] = static_cast<double>(firings.size());
        state.counters["expected_ticks"] = std::floor(elapsedSeconds * 20.0);
        state.counters["late_ms_mean"] =
            lateness.empty() ? 0
                             : std::accumulate(lateness.begin(), lateness.end(), 0.0) /
                                   static_cast<double>(lateness.size());
        state.counters["late_ms_p99"] = percentile(lateness, 0.99);
        state.counters["late_ms_max"] = percentile(lateness, 1.0);
        state.counters["interval_ms_min"] = percentile(intervals, 0.0);
        state.counters["interval_ms_max"] = percentile(intervals, 1.0);
        state.counters["reanchored"] = static_cast<double>(reanchored);
    }
}
BENCHMARK(BM_SignalTickOnTheRealClock)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
