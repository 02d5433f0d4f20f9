// Drawing the overlays runs on the main thread with every frame of the picture, so it must cost
// little more than drawing their bitmaps: both passes with every overlay on, at 1080p and 2160p
// and a display scale of 2, within 1.5× of plain drawImage calls of the same rasters, and 4 ms or
// less at 2160p with the burn-in and a manual image watermark. The preset list is read again on
// the main thread after every change of the folder: 500 presets in 10 ms or less.
// Run from a quiet machine: build/bench/OverlayStackBench
#include "Overlay/ImageWatermarkController.h"
#include "Overlay/OverlayPresetStore.h"
#include "Overlay/TextWatermarkController.h"
#include "Overlay/TimecodeOverlayCanvas.h"
#include "Overlay/TimecodeOverlayController.h"
#include "UI/PictureArea/OverlayStackView.h"
#include "WidgetBenchSupport.h"
#include "support/TestImages.h"

#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

QApplication& scaledApplication() {
    // The offscreen screen reports this as its device pixel ratio.
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) {
        qputenv("QT_SCALE_FACTOR", "2");
    }
    return widgetApplication();
}

QByteArray logoBytes() {
    return TestImages::encoded(TestImages::logoOn(QSize(1200, 400), Qt::transparent,
                                                  QRect(100, 80, 1000, 240), QColor(220, 60, 40)),
                               "png");
}

// Both passes over one picture with the overlays of the case.
struct Stack {
    Stack(QSize points, bool withText, WatermarkScaleMode imageMode)
        : timecode(TimecodeOverlaySettings::standard())
        , image(imageSettings(imageMode))
        , text(textSettings(withText)) {
        host.resize(points);
        collapsing =
            new OverlayStackView(OverlayRenderPass::collapsing, timecode, image, text, &host);
        persistent =
            new OverlayStackView(OverlayRenderPass::persistent, timecode, image, text, &host);
        for (OverlayStackView* view : {collapsing, persistent}) {
            view->setGeometry(QRect(QPoint(0, 0), points));
            view->setTimecode(QStringLiteral("01:02:03:04"));
        }
        host.show();
        QApplication::processEvents();
        const double scale = collapsing->displayScale();
        target = QImage(points * scale, QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(scale);
        target.fill(QColor(90, 90, 90));
    }

    static ImageWatermarkSettings imageSettings(WatermarkScaleMode mode) {
        ImageWatermarkSettings settings;
        settings.isEnabled = true;
        settings.source = WatermarkImageSource{"logo.png", {}, {}, logoBytes()};
        settings.scaleMode = mode;
        settings.blendMode = OverlayBlendMode::multiply;
        return settings;
    }
    static TextWatermarkSettings textSettings(bool enabled) {
        TextWatermarkSettings settings;
        settings.isEnabled = enabled;
        settings.text = QStringLiteral("CONFIDENTIAL {date}");
        return settings;
    }

    void paint() {
        collapsing->render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        persistent->render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
    }

    // The same rasters with nothing but drawImage, blended and faded as the view does: the
    // watermarks and every glyph image of the burn-in.
    void paintPlain() {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF size(host.size());
        const auto watermarks = collapsing->resolvedFrames(size);
        if (image.raster() && watermarks.contains(OverlayKind::imageWatermark)) {
            painter.setCompositionMode(QPainter::CompositionMode_Multiply);
            painter.setOpacity(image.settings().opacity);
            painter.drawImage(watermarks.at(OverlayKind::imageWatermark), image.raster()->image);
        }
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (text.raster() && watermarks.contains(OverlayKind::textWatermark)) {
            painter.setOpacity(text.settings().opacity);
            painter.drawImage(watermarks.at(OverlayKind::textWatermark), text.raster()->image);
        }
        const auto burnIn = persistent->resolvedFrames(size);
        const double scale = persistent->displayScale();
        const TimecodeOverlayCanvas canvas{timecode.glyphs(timecode.settings().fontSize, scale),
                                           persistent->timecode(), scale};
        if (const auto layout = canvas.layout(); layout && burnIn.contains(OverlayKind::timecode)) {
            painter.setOpacity(timecode.settings().opacity);
            painter.translate(burnIn.at(OverlayKind::timecode).topLeft());
            for (const auto& placement : layout->placements) {
                painter.drawImage(placement.rect, placement.glyph.image);
            }
        }
    }

    TimecodeOverlayController timecode;
    ImageWatermarkController image;
    TextWatermarkController text;
    QWidget host;
    OverlayStackView* collapsing = nullptr;
    OverlayStackView* persistent = nullptr;
    QImage target;
};

QSize pointsFor(int64_t height) {
    return height == 2160 ? QSize(3840, 2160) : QSize(1920, 1080);
}

void BM_OverlayStackPaint(benchmark::State& state) {
    scaledApplication();
    Stack stack(pointsFor(state.range(0)), true, WatermarkScaleMode::fit);
    for (auto _ : state) {
        stack.paint();
        benchmark::DoNotOptimize(stack.target.constBits());
    }
    state.counters["scale"] = stack.collapsing->displayScale();
}
BENCHMARK(BM_OverlayStackPaint)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);

void BM_PlainDrawImage(benchmark::State& state) {
    scaledApplication();
    Stack stack(pointsFor(state.range(0)), true, WatermarkScaleMode::fit);
    for (auto _ : state) {
        stack.paintPlain();
        benchmark::DoNotOptimize(stack.target.constBits());
    }
}
BENCHMARK(BM_PlainDrawImage)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);

// The 4 ms case: the burn-in and a manual image watermark at 2160p.
void BM_OverlayStackPaintTimecodeAndManualWatermark(benchmark::State& state) {
    scaledApplication();
    Stack stack(pointsFor(2160), false, WatermarkScaleMode::manual);
    for (auto _ : state) {
        stack.paint();
        benchmark::DoNotOptimize(stack.target.constBits());
    }
}
BENCHMARK(BM_OverlayStackPaintTimecodeAndManualWatermark)->Unit(benchmark::kMillisecond);

void BM_PresetListing(benchmark::State& state) {
    QTemporaryDir folder;
    OverlayPresetStore store(folder.path());
    const OverlayPreset preset =
        OverlayPreset::make(OverlayPresetStore::payload(OverlayPresetStore::BuiltIn::standard))
            .value();
    for (int i = 0; i < 500; ++i) {
        (void)store.save(preset, QStringLiteral("Look %1").arg(i));
    }
    for (auto _ : state) {
        const auto entries = store.listing();
        benchmark::DoNotOptimize(entries.data());
    }
    state.counters["presets"] = 500;
}
BENCHMARK(BM_PresetListing)->Unit(benchmark::kMillisecond);

} // namespace
