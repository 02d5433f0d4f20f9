// The write paths of the settings panels, each run the way a drag or typing runs it, one step
// at a time with no project open (so every step also stores the settings):
// - the image watermark's Opacity slider with a 4 MiB image embedded in the settings, whose
//   every step encodes the image with the settings;
// - one keystroke in the text watermark's editor holding 200 characters (under 16 ms);
// - a step of the picture panel's Brightness slider followed by one adjusted 1080p frame: the
//   step only updates the filter's numbers, the frame pays for the filter.
//
// Run from a quiet machine: build/bench/SettingsPanelsBench
#include "BenchModelParts.h"
#include "WidgetBenchSupport.h"

#include "Model/AppModel.h"
#include "Platform/LoopbackMidiPort.h"
#include "Platform/PictureColorFilter.h"
#include "UI/Kit/SteppedSlider.h"
#include "UI/Settings/PictureSettingsSection.h"
#include "UI/Settings/WatermarkSettingsSection.h"
#include "support/FileReplacementCounter.h"
#include "support/ScriptedMotionPreference.h"
#include "support/ScriptedPanelsAndAlerts.h"

#include <QCoreApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct PanelsBench : BenchModelParts {
    PanelsBench() {
        widgetApplication();
        model = makeModel(modelOptions());
    }

    std::unique_ptr<AppModel> model;
};

// Noise does not compress: 1000 × 1000 RGBA pixels make a PNG of about 4 MB, just inside what
// the settings embed.
QString noiseImage(const QTemporaryDir& dir) {
    QImage image(1000, 1000, QImage::Format_ARGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            line[x] = random.generate();
        }
    }
    const QString path = dir.filePath(QStringLiteral("noise.png"));
    image.save(path);
    return path;
}

void BM_ImageWatermarkOpacityStep(benchmark::State& state) {
    PanelsBench bench;
    WatermarkSettingsSection::Choosers choosers;
    const QString image = noiseImage(bench.dir);
    choosers.chooseImage = [image](QWidget*, const QString&) { return image; };
    WatermarkSettingsSection tab(bench.model->settings(), bench.model->imageWatermarkController(),
                                 bench.model->textWatermarkController(), AppLanguage::english,
                                 choosers);
    tab.resize(428, 1400);
    tab.show();
    tab.chooseImageFile();
    QCoreApplication::processEvents();
    SteppedSlider* slider = tab.imageOpacitySlider();
    int position = 0;
    for (auto _ : state) {
        position = position % slider->maximum() + 1;
        slider->setValue(position);
    }
    state.counters["embedded_bytes"] = static_cast<double>(
        bench.model->imageWatermarkController().settings().source->embeddedData->size());
}

void BM_TextKeystrokeAt200Characters(benchmark::State& state) {
    PanelsBench bench;
    WatermarkSettingsSection tab(bench.model->settings(), bench.model->imageWatermarkController(),
                                 bench.model->textWatermarkController(), AppLanguage::english, {});
    tab.resize(428, 1400);
    tab.show();
    QPlainTextEdit* editor = tab.textEditor();
    editor->setPlainText(QString(199, u'a'));
    editor->moveCursor(QTextCursor::End);
    bool typing = true;
    for (auto _ : state) {
        // Alternately the 200th character and its deletion: each is one write.
        if (typing) {
            editor->insertPlainText(QStringLiteral("b"));
        } else {
            editor->textCursor().deletePreviousChar();
        }
        typing = !typing;
    }
}

void BM_BrightnessStepAndOneAdjustedFrame(benchmark::State& state) {
    PanelsBench bench;
    PictureSettingsSection panel(bench.model->settings(), AppLanguage::english);
    panel.show();
    QImage frame(1920, 1080, QImage::Format_RGB32);
    frame.fill(QColor(90, 120, 150));
    SteppedSlider* slider = panel.brightnessSlider();
    int position = slider->maximum() / 2;
    for (auto _ : state) {
        position = position % slider->maximum() + 1;
        slider->setValue(position);
        QImage adjusted = frame;
        const PictureAdjustments& a = bench.model->settings().pictureAdjustments();
        PictureColorFilter::apply(adjusted, {a.brightness, a.contrast, a.saturation});
        benchmark::DoNotOptimize(adjusted.constBits());
    }
}

} // namespace

BENCHMARK(BM_ImageWatermarkOpacityStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextKeystrokeAt200Characters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrightnessStepAndOneAdjustedFrame)->Unit(benchmark::kMillisecond);
