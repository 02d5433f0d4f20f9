// A drag of the Timecode tab's font-size slider from 18 to 84 runs the whole write path 66
// times: the model stores the settings (no project open), the controller publishes them, the
// tab shows the new value and the burn-in's glyphs are rebuilt at the new size. Each run must
// stay well under one frame (16.7 ms at 60 Hz). The counters give the mean time of one step and
// how many times the settings file was replaced during the drag.
//
// Run from a quiet machine: build/bench/TimecodeOverlayDragBench
#include "BenchModelParts.h"
#include "WidgetBenchSupport.h"

#include "Model/AppModel.h"
#include "Platform/LoopbackMidiPort.h"
#include "UI/Kit/SteppedSlider.h"
#include "UI/Settings/TimecodeOverlaySettingsSection.h"
#include "support/FileReplacementCounter.h"
#include "support/ScriptedMotionPreference.h"
#include "support/ScriptedPanelsAndAlerts.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

struct DragBench : BenchModelParts {
    DragBench() {
        widgetApplication();
        AppModel::Options options = modelOptions();
        model = makeModel(options);
        tab = std::make_unique<TimecodeOverlaySettingsSection>(
            model->settings(), model->timecodeOverlayController(), AppLanguage::english,
            TimecodeStyleParameters::FontChoosers{});
        tab->resize(428, 900);
        tab->show();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<AppModel> model;
    std::unique_ptr<TimecodeOverlaySettingsSection> tab;
};

// One iteration is the whole drag: 66 steps, each followed by the burn-in's rebuild, then the
// end of the event-loop turn in which the settings reach the file.
void BM_FontSizeDrag(benchmark::State& state) {
    DragBench bench;
    TimecodeOverlayController& controller = bench.model->timecodeOverlayController();
    SteppedSlider* slider = bench.tab->fontSizeSlider();
    FileReplacementCounter writes(bench.defaults.filePath());
    int64_t steps = 0;
    double slowestStepMs = 0;
    for (auto _ : state) {
        slider->setSteppedValue(18);
        bench.model->settings().setTimecodeOverlayFontSize(18);
        for (int position = 1; position <= slider->maximum(); ++position) {
            const auto start = std::chrono::steady_clock::now();
            slider->setValue(position);
            benchmark::DoNotOptimize(controller.glyphs(controller.settings().fontSize, 2));
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - start;
            slowestStepMs = std::max(slowestStepMs, took.count());
            ++steps;
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    state.counters["steps"] = static_cast<double>(steps);
    state.counters["slowest_step_ms"] = slowestStepMs;
    state.counters["file_writes"] = static_cast<double>(writes.count());
    state.counters["per_step"] = benchmark::Counter(
        static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_FontSizeDrag)->Unit(benchmark::kMillisecond)->Iterations(5);
