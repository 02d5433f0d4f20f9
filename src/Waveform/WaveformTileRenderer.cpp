/*
 * Draws a tile column by column: each column's start time picks a timeline segment, whose analysis
 * gives the bar's extent and, if asked for, its colour. Columns with nothing to draw stay
 * transparent. Segment edges are marked in a second pass over the finished bars. Drawing works
 * only on the arguments and a local image, and a raised cancel flag drops the partly drawn tile.
 */
#include "Waveform/WaveformTileRenderer.h"

#include "Platform/UserDefaults.h"
#include "Waveform/WaveformTimelineMap.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kCancelCheckColumns = 128;
// The built-in palette's neutral colour, as the palette stores it.
constexpr float kNeutralRed = 0.84f;
constexpr float kNeutralGreen = 0.89f;
constexpr float kNeutralBlue = 0.96f;
constexpr float kBoundaryAlpha = 0.35f;

uint8_t channelByte(double value) {
    // Clamping first keeps the rounded result within a byte; 0.84 becomes 214.2 and is stored as
    // 214.
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

bool isCancelled(const std::atomic<bool>* cancelled) {
    // Relaxed order is enough, as the flag only asks for a stop and no other data is read on the
    // strength of it.
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

// Opaque RGBA over rows [bottom, bottom + height) counted from the bitmap's lower edge.
void fillColumn(QImage& image, int x, int64_t bottom, int64_t height, const uint8_t rgba[4]) {
    const int64_t imageHeight = image.height();
    // Clipped to the bitmap, since a full-scale bar can reach its upper edge and the one-row
    // minimum can pass it.
    const int64_t from = std::max<int64_t>(bottom, 0);
    const int64_t to = std::min<int64_t>(bottom + height, imageHeight);
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int64_t y = from; y < to; ++y) {
        // Image lines run from the top down, so row 0 at the lower edge is line imageHeight - 1.
        uchar* pixel = bits + (imageHeight - 1 - y) * stride + static_cast<qsizetype>(x) * 4;
        std::memcpy(pixel, rgba, 4);
    }
}

// White at kBoundaryAlpha blended over the whole column.
void markColumn(QImage& image, int x) {
    const double alpha = kBoundaryAlpha;
    const double source = alpha * 255.0;
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int y = 0; y < image.height(); ++y) {
        uchar* pixel = bits + y * stride + static_cast<qsizetype>(x) * 4;
        for (int c = 0; c < 4; ++c) {
            // Alpha is blended like the colours, which suits premultiplied pixels: a transparent
            // pixel becomes 89 in all four channels, and an opaque one keeps alpha 89.25 + 165.75
            // = 255.
            pixel[c] =
                static_cast<uchar>(std::lround(std::min(255.0, source + pixel[c] * (1.0 - alpha))));
        }
    }
}

} // namespace

double WaveformTileRenderer::tileDuration(const UserDefaults& defaults) {
    const double value = defaults.plainReal(QString::fromLatin1(durationKey));
    // NaN fails both comparisons and so gives the default as well.
    return value >= 1.0 && value <= 16.0 ? value : defaultTileDuration;
}

double WaveformTileRenderer::tileDuration() {
    // Fixed for the life of the process: a tile key holds the index but not the duration, so a
    // change midway would let one key stand for two different spans.
    static const double duration = tileDuration(UserDefaults::standard());
    return duration;
}

std::optional<RenderedWaveformTile>
WaveformTileRenderer::render(const WaveformTimelineMap& map, const WaveformTileKey& key,
                             double backingScale, const std::atomic<bool>* cancelled) const {
    return render(map, key, backingScale, tileDuration(), cancelled);
}

std::optional<RenderedWaveformTile>
WaveformTileRenderer::render(const WaveformTimelineMap& map, const WaveformTileKey& key,
                             double backingScale, double duration,
                             const std::atomic<bool>* cancelled) const {
    const int width = key.pixelWidth;
    const int height = key.pixelHeight;
    if (width < 1 || height < 1) {
        return std::nullopt;
    }
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) {
        return std::nullopt;
    }
    // A new QImage has uninitialised pixels, and the columns skipped below rely on being clear.
    image.fill(Qt::transparent);

    const double t0 = duration * static_cast<double>(key.tileIndex);
    // Seconds per column. With a duration of 2 and a width of 400 this is 0.005, so column 100 of
    // tile 3 starts at 6.5 s.
    const double q = duration / width;
    const double h = height * 0.5;
    const auto& segments = map.segments();
    const uint8_t neutral[4] = {channelByte(kNeutralRed), channelByte(kNeutralGreen),
                                channelByte(kNeutralBlue), 255};

    for (int x = 0; x < width; ++x) {
        if (x % kCancelCheckColumns == 0 && isCancelled(cancelled)) {
            return std::nullopt;
        }
        const double t = t0 + q * x;
        // The end is exclusive, so where two segments meet the later one owns the shared instant.
        // If segments overlap, the one that starts first wins, as the map keeps them sorted by
        // start.
        const auto segment = std::find_if(segments.begin(), segments.end(), [t](const auto& s) {
            return s.startSeconds <= t && t < s.startSeconds + s.durationSeconds;
        });
        if (segment == segments.end() || !segment->analysis) {
            continue;
        }
        const WaveformAnalysisData& analysis = *segment->analysis;
        if (key.spectralColorsEnabled && !analysis.hasPrecomputedSpectralColors()) {
            // Without complete colours the column is left clear rather than drawn in the neutral
            // colour.
            continue;
        }
        // The analysis is read from its own time 0 at the segment's start. b can pass the
        // segment's end, as only the column's start was tested.
        const double a = t - segment->startSeconds;
        const double b = t + q - segment->startSeconds;
        const auto [low, high] = analysis.amplitudeExtrema(a, b);
        // Exact silence leaves a gap; without this test the one-row minimum below would draw a
        // centre line.
        if (low == 0.0f && high == 0.0f) {
            continue;
        }
        // Full scale ±1 maps to 0 ... height, measured from the lower edge. At height 100, low
        // -0.5 and high 0.25 give 25 and 62.5, so 38 rows are filled from row 25.
        const double y1 = h + h * static_cast<double>(low);
        const double y2 = h + h * static_cast<double>(high);
        const double bottom = std::min(y1, y2);
        uint8_t rgba[4];
        if (key.spectralColorsEnabled) {
            const auto color = analysis.spectralColor((a + b) / 2);
            if (!color) {
                continue;
            }
            rgba[0] = channelByte(color->red);
            rgba[1] = channelByte(color->green);
            rgba[2] = channelByte(color->blue);
            rgba[3] = 255;
        } else {
            std::memcpy(rgba, neutral, 4);
        }
        fillColumn(image, x, static_cast<int64_t>(std::floor(bottom)),
                   static_cast<int64_t>(std::ceil(std::max(std::abs(y2 - y1), 1.0))), rgba);
    }

    // Drawn after the bars so that the lines lie over them. A boundary at the tile's very end is
    // left to the next tile.
    const std::vector<double> marks = map.boundaries(t0, t0 + duration);
    if (!marks.empty() && q > 0) {
        for (const double v : marks) {
            const double column = std::floor((v - t0) / q);
            // Guards against a quotient that rounds up to width for a boundary just before the
            // tile's end.
            if (column >= 0 && column < width) {
                markColumn(image, static_cast<int>(column));
            }
        }
    }

    // The cost is widened to 64 bits before multiplying, so a large bitmap does not overflow int.
    return RenderedWaveformTile{.key = key,
                                .image = std::move(image),
                                .logicalWidth = width / backingScale,
                                .logicalHeight = height / backingScale,
                                .byteCost = static_cast<int64_t>(width) * height * 4};
}
