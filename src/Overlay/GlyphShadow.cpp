#include "Overlay/GlyphShadow.h"

#include <QBrush>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

// Radii of three box filters whose succession approximates a Gaussian of this σ: widths of
// wl and wl + 2 chosen so that the variances add up to σ².
std::array<int, 3> boxRadii(double sigma) {
    constexpr int passes = 3;
    if (!(sigma > 0)) {
        return {0, 0, 0};
    }
    const double ideal = std::sqrt(12.0 * sigma * sigma / passes + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) {
        --lower;
    }
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    const double idealCount =
        (12.0 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) /
        (-4.0 * lower - 4.0);
    const int lowerCount = static_cast<int>(std::lround(idealCount));
    std::array<int, 3> radii{};
    for (int i = 0; i < passes; ++i) {
        radii[i] = ((i < lowerCount ? lower : upper) - 1) / 2;
    }
    return radii;
}

// rows × columns → columns × rows, in tiles that stay in the cache, four by four in SSE registers
// where there are.
void transpose(const float* source, float* target, int width, int height) {
    constexpr int tile = 32;
    for (int y0 = 0; y0 < height; y0 += tile) {
        for (int x0 = 0; x0 < width; x0 += tile) {
            const int y1 = std::min(y0 + tile, height);
            const int x1 = std::min(x0 + tile, width);
            int y = y0;
#if defined(__SSE__)
            for (; y + 4 <= y1; y += 4) {
                int x = x0;
                for (; x + 4 <= x1; x += 4) {
                    const float* in = source + static_cast<ptrdiff_t>(y) * width + x;
                    __m128 r0 = _mm_loadu_ps(in);
                    __m128 r1 = _mm_loadu_ps(in + width);
                    __m128 r2 = _mm_loadu_ps(in + 2 * static_cast<ptrdiff_t>(width));
                    __m128 r3 = _mm_loadu_ps(in + 3 * static_cast<ptrdiff_t>(width));
                    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                    float* out = target + static_cast<ptrdiff_t>(x) * height + y;
                    _mm_storeu_ps(out, r0);
                    _mm_storeu_ps(out + height, r1);
                    _mm_storeu_ps(out + 2 * static_cast<ptrdiff_t>(height), r2);
                    _mm_storeu_ps(out + 3 * static_cast<ptrdiff_t>(height), r3);
                }
                for (; x < x1; ++x) {
                    for (int dy = 0; dy < 4; ++dy) {
                        target[static_cast<ptrdiff_t>(x) * height + y + dy] =
                            source[static_cast<ptrdiff_t>(y + dy) * width + x];
                    }
                }
            }
#endif
            for (; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    target[static_cast<ptrdiff_t>(x) * height + y] =
                        source[static_cast<ptrdiff_t>(y) * width + x];
                }
            }
        }
    }
}

// Four floats at a time (one SSE register); loads and stores go through memcpy, so nothing needs
// alignment.
using Floats4 = float __attribute__((vector_size(16)));

inline Floats4 load4(const float* from) {
    Floats4 value;
    std::memcpy(&value, from, sizeof value);
    return value;
}

inline void store4(float* to, Floats4 value) {
    std::memcpy(to, &value, sizeof value);
}

// sum += add (when given) − subtract (when given), out = sum × scale, across a row.
void stepRow(float* __restrict sum, float* __restrict out, const float* __restrict add,
             const float* __restrict subtract, float scale, int width) {
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        Floats4 s = load4(sum + x);
        store4(out + x, s * scale);
        if (add != nullptr) {
            s += load4(add + x);
        }
        if (subtract != nullptr) {
            s -= load4(subtract + x);
        }
        store4(sum + x, s);
    }
    for (; x < width; ++x) {
        float s = sum[x];
        out[x] = s * scale;
        if (add != nullptr) {
            s += add[x];
        }
        if (subtract != nullptr) {
            s -= subtract[x];
        }
        sum[x] = s;
    }
}

// One box pass down the columns, a whole row of running sums at a time; beyond the top and
// bottom the mask is transparent.
void verticalPass(const float* source, float* target, int width, int height, int radius,
                  std::vector<float>& sums) {
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    sums.assign(static_cast<size_t>(width), 0.0f);
    float* sum = sums.data();
    const auto row = [&](int y) { return source + static_cast<ptrdiff_t>(y) * width; };
    for (int y = 0; y <= std::min(radius, height - 1); ++y) {
        const float* in = row(y);
        for (int x = 0; x < width; ++x) {
            sum[x] += in[x];
        }
    }
    for (int y = 0; y < height; ++y) {
        stepRow(sum, target + static_cast<ptrdiff_t>(y) * width,
                y + radius + 1 < height ? row(y + radius + 1) : nullptr,
                y - radius >= 0 ? row(y - radius) : nullptr, scale, width);
    }
}

} // namespace

GlyphShadow::GlyphShadow(RGBAColor color, QPointF offset, double blur)
    : m_color(color)
    , m_offset(offset)
    , m_blur(blur) {}

int GlyphShadow::marginFor(double sigmaPixels) {
    int margin = 0;
    for (const int radius : boxRadii(sigmaPixels)) {
        margin += radius;
    }
    return margin;
}

QImage GlyphShadow::blurred(const QImage& alphaMask, double sigmaPixels) {
    QImage mask = alphaMask.format() == QImage::Format_Alpha8
                      ? alphaMask
                      : alphaMask.convertToFormat(QImage::Format_Alpha8);
    const auto radii = boxRadii(sigmaPixels);
    if (mask.isNull() || (radii[0] == 0 && radii[1] == 0 && radii[2] == 0)) {
        return mask;
    }
    const int width = mask.width();
    const int height = mask.height();
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<float> front(count);
    std::vector<float> back(count);
    for (int y = 0; y < height; ++y) {
        const uchar* line = mask.constScanLine(y);
        float* row = front.data() + static_cast<ptrdiff_t>(y) * width;
        int x = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; x + 4 <= width; x += 4) {
            int32_t bytes;
            std::memcpy(&bytes, line + x, sizeof bytes);
            const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero);
            _mm_storeu_ps(row + x, _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero)));
        }
#endif
        for (; x < width; ++x) {
            row[x] = line[x];
        }
    }
    // Both directions run down the columns, a whole row of running sums at a time (which the
    // compiler vectorises); the rows are turned into columns for the second direction.
    std::vector<float> sums;
    for (const int radius : radii) {
        verticalPass(front.data(), back.data(), width, height, radius, sums);
        std::swap(front, back);
    }
    transpose(front.data(), back.data(), width, height);
    std::swap(front, back);
    for (const int radius : radii) {
        verticalPass(front.data(), back.data(), height, width, radius, sums);
        std::swap(front, back);
    }
    transpose(front.data(), back.data(), height, width);
    std::swap(front, back);
    QImage result(width, height, QImage::Format_Alpha8);
    for (int y = 0; y < height; ++y) {
        uchar* line = result.scanLine(y);
        const float* row = front.data() + static_cast<ptrdiff_t>(y) * width;
        int x = 0;
#if defined(__SSE2__)
        // Rounded to nearest and saturated to 0…255 by the packs.
        for (; x + 4 <= width; x += 4) {
            const __m128i values = _mm_cvtps_epi32(_mm_loadu_ps(row + x));
            const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(values, values), values);
            const int32_t bytes = _mm_cvtsi128_si32(packed);
            std::memcpy(line + x, &bytes, sizeof bytes);
        }
#endif
        for (; x < width; ++x) {
            line[x] = static_cast<uchar>(std::clamp(row[x] + 0.5f, 0.0f, 255.0f));
        }
    }
    return result;
}

void GlyphShadow::cast(QPainter& painter, const QRectF& deviceBounds,
                       const std::function<void(QPainter&)>& paint) const {
    QPaintDevice* device = painter.device();
    if (device == nullptr || deviceBounds.isEmpty()) {
        return;
    }
    const double sigma = m_blur / 2.0;
    const int margin = marginFor(sigma) + 1;
    // The offset is y-up in device pixels.
    const QPointF deviceOffset(m_offset.x(), -m_offset.y());
    // Coverage up to a margin beyond the device still blurs into it.
    const QRect reach =
        QRect(0, 0, device->width(), device->height()).adjusted(-margin, -margin, margin, margin);
    const QRect region = deviceBounds.translated(deviceOffset)
                             .toAlignedRect()
                             .adjusted(-margin, -margin, margin, margin)
                             .intersected(reach);
    if (region.isEmpty()) {
        return;
    }
    // Coverage is drawn in the painter's native format (its fast paths keep the work on this
    // thread) and its alpha taken out.
    QImage drawn(region.size(), QImage::Format_ARGB32_Premultiplied);
    QImage mask(region.size(), QImage::Format_Alpha8);
    if (drawn.isNull() || mask.isNull()) {
        return;
    }
    drawn.fill(0);
    {
        QPainter maskPainter(&drawn);
        maskPainter.setRenderHints(painter.renderHints());
        maskPainter.setTransform(painter.combinedTransform() *
                                 QTransform::fromTranslate(deviceOffset.x() - region.x(),
                                                           deviceOffset.y() - region.y()));
        paint(maskPainter);
    }
    const int width = region.width();
    const int height = region.height();
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const quint32*>(drawn.constScanLine(y));
        uchar* out = mask.scanLine(y);
        for (int x = 0; x < width; ++x) {
            out[x] = static_cast<uchar>(in[x] >> 24);
        }
    }
    const QImage coverage = blurred(mask, sigma);

    // Tinted in premultiplied form, the colour's alpha scaling the coverage: one pixel value
    // for each of the 256 coverage levels.
    const auto unit = [](double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); };
    const float alpha = unit(m_color.alpha);
    const float red = unit(m_color.red) * alpha;
    const float green = unit(m_color.green) * alpha;
    const float blue = unit(m_color.blue) * alpha;
    std::array<quint32, 256> tint{};
    for (int level = 0; level < 256; ++level) {
        const float c = static_cast<float>(level);
        tint[level] = (quint32(c * alpha + 0.5f) << 24) | (quint32(c * red + 0.5f) << 16) |
                      (quint32(c * green + 0.5f) << 8) | quint32(c * blue + 0.5f);
    }
    QImage& tinted = drawn;
    for (int y = 0; y < height; ++y) {
        const uchar* in = coverage.constScanLine(y);
        auto* out = reinterpret_cast<quint32*>(tinted.scanLine(y));
        for (int x = 0; x < width; ++x) {
            out[x] = tint[in[x]];
        }
    }
    painter.save();
    painter.resetTransform();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(region.topLeft(), tinted);
    painter.restore();
}

void GlyphShadow::fillPath(QPainter& painter, const QPainterPath& path, const QBrush& brush) const {
    const QRectF bounds = painter.combinedTransform().map(path).boundingRect();
    // One pixel more for the antialiased edge.
    cast(painter, bounds.adjusted(-1, -1, 1, 1),
         [&](QPainter& target) { target.fillPath(path, brush); });
    painter.fillPath(path, brush);
}

void GlyphShadow::strokePath(QPainter& painter, const QPainterPath& path, const QPen& pen) const {
    // The pen's outline is worked out once and filled twice, for the shadow and for the stroke.
    // A cosmetic pen's width is in device pixels, which the outline cannot express: it is
    // stroked as it is.
    if (pen.isCosmetic() || pen.style() != Qt::SolidLine) {
        QPainterPathStroker stroker(pen);
        const QRectF bounds =
            painter.combinedTransform().map(stroker.createStroke(path)).boundingRect();
        cast(painter, bounds.adjusted(-1, -1, 1, 1),
             [&](QPainter& target) { target.strokePath(path, pen); });
        painter.strokePath(path, pen);
        return;
    }
    QPainterPathStroker stroker(pen);
    QPainterPath outline = stroker.createStroke(path);
    outline.setFillRule(Qt::WindingFill);
    fillPath(painter, outline, pen.brush());
}
