// Loading a watermark image and building its raster both run on the main thread: loading when
// the source changes, the raster when a resize settles (goal: 50 ms or less at 4K, scale 2).
// Loading is measured as decoding and analysis apart; the analysis (one alpha pass and at most
// one further full pass) is reported against one plain read of the decoded bitmap, and must
// stay within 3× of it.
// Run from a quiet machine: build/bench/ImageWatermarkBench
#include "GlyphBenchSupport.h"
#include "Overlay/WatermarkImageLoader.h"
#include "Overlay/WatermarkRasterizer.h"
#include "Platform/ImageDecoder.h"
#include "support/TestImages.h"

#include <QFile>
#include <QPainter>
#include <QRadialGradient>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

constexpr QSize uhd(3840, 2160);

// A logo with soft edges in a transparent 4K canvas.
QImage alphaLogo() {
    QImage image(uhd, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient gradient(QPointF(1920, 1080), 900);
    gradient.setColorAt(0, QColor(240, 200, 40, 255));
    gradient.setColorAt(1, QColor(30, 60, 200, 120));
    painter.setBrush(gradient);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(1020, 780, 1800, 600));
    return image;
}

// A dark logo on a white page: the opaque path with the colour bounding box.
QImage opaqueLogo() {
    QImage image =
        TestImages::logoOn(uhd, Qt::white, QRect(900, 700, 2000, 700), QColor(20, 30, 60));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(200, 40, 40), 24));
    painter.drawLine(QPointF(900, 1400), QPointF(2900, 700));
    return image;
}

// Smooth colours over the whole frame: every corner differs.
QImage photograph() {
    QImage image(uhd, QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const uint32_t r = x * 255 / image.width();
            const uint32_t g = y * 255 / image.height();
            const uint32_t b = (x ^ y) & 0xFF;
            row[x] = r | (g << 8) | (b << 16) | 0xFF000000U;
        }
    }
    return image;
}

struct Fixture {
    const char* name;
    QByteArray bytes;
};

const std::vector<Fixture>& fixtures() {
    static const std::vector<Fixture> made = [] {
        ensureGuiApplication();
        std::vector<Fixture> list;
        list.push_back({"png_alpha", TestImages::encoded(alphaLogo(), "png")});
        list.push_back({"jpeg", TestImages::encoded(opaqueLogo(), "jpg", 90)});
        QTemporaryDir folder;
        if (const auto heic = TestImages::heicFile(photograph(), folder.path(),
                                                   QStringLiteral("photo.heic"), {"-q", "80"})) {
            QFile file(*heic);
            if (file.open(QIODevice::ReadOnly)) {
                list.push_back({"heic", file.readAll()});
            }
        }
        return list;
    }();
    return made;
}

const Fixture* fixture(int64_t index) {
    const auto& list = fixtures();
    return index < static_cast<int64_t>(list.size()) ? &list[static_cast<size_t>(index)] : nullptr;
}

void BM_ImageWatermarkLoadDecode(benchmark::State& state) {
    const Fixture* f = fixture(state.range(0));
    if (f == nullptr) {
        state.SkipWithError("fixture missing (heif-enc?)");
        return;
    }
    state.SetLabel(f->name);
    for (auto _ : state) {
        auto decoded = ImageDecoder::decode(f->bytes);
        benchmark::DoNotOptimize(decoded);
    }
    state.counters["file_bytes"] = static_cast<double>(f->bytes.size());
}

// One plain read of every byte of the bitmap: the yardstick of the analysis.
uint64_t readEveryWord(const QImage& image) {
    const auto* words = reinterpret_cast<const uint64_t*>(image.constBits());
    const auto count = static_cast<size_t>(image.sizeInBytes() / 8);
    uint64_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        sum += words[i];
    }
    return sum;
}

template <typename Work>
double fastestMilliseconds(int rounds, Work work) {
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> elapsed =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

void BM_ImageWatermarkLoadAnalysis(benchmark::State& state) {
    const Fixture* f = fixture(state.range(0));
    if (f == nullptr) {
        state.SkipWithError("fixture missing (heif-enc?)");
        return;
    }
    state.SetLabel(f->name);
    const auto decoded = ImageDecoder::decode(f->bytes);
    if (!decoded) {
        state.SkipWithError("the fixture did not decode");
        return;
    }
    const QString identity = WatermarkImageLoader::identity(f->bytes);
    for (auto _ : state) {
        auto loaded = WatermarkImageLoader::analyze(*decoded, identity);
        benchmark::DoNotOptimize(loaded);
    }
    const double readMs = fastestMilliseconds(15, [&] {
        uint64_t sum = readEveryWord(*decoded);
        benchmark::DoNotOptimize(sum);
    });
    const double analysisMs = fastestMilliseconds(15, [&] {
        auto loaded = WatermarkImageLoader::analyze(*decoded, identity);
        benchmark::DoNotOptimize(loaded);
    });
    state.counters["read_ms"] = readMs;
    state.counters["analysis_ms"] = analysisMs;
    // Must stay at or below 3.
    state.counters["analysis_per_read"] = analysisMs / readMs;
}

void BM_ImageWatermarkRaster(benchmark::State& state) {
    ensureGuiApplication();
    const auto loaded = WatermarkImageLoader::load(fixtures().front().bytes, QStringLiteral("png"));
    if (!loaded) {
        state.SkipWithError("the logo did not load");
        return;
    }
    // Fit: the trimmed logo as large as the 3840 × 2160 picture allows.
    const QSizeF base = loaded->trimRect.size();
    const double fit = std::min(uhd.width() / base.width(), uhd.height() / base.height());
    const QSizeF target = base * fit;
    int64_t bytes = 0;
    for (auto _ : state) {
        auto raster = WatermarkRasterizer::makeRaster(*loaded, /*trimsEdges=*/true, target,
                                                      /*backingScale=*/2.0);
        bytes = raster ? raster->image.bytesPerLine() * raster->image.height() : 0;
        benchmark::DoNotOptimize(raster);
    }
    state.counters["bitmap_bytes"] = static_cast<double>(bytes);
}

} // namespace

BENCHMARK(BM_ImageWatermarkLoadDecode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageWatermarkLoadAnalysis)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageWatermarkRaster)->Unit(benchmark::kMillisecond);
