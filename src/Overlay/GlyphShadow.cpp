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
#include <vector>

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

// One box pass along each row; beyond the row's ends the mask is transparent.
void horizontalPass(const float* source, float* target, int width, int height, int radius) {
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    for (int y = 0; y < height; ++y) {
        const float* in = source + static_cast<ptrdiff_t>(y) * width;
        float* out = target + static_cast<ptrdiff_t>(y) * width;
        float sum = 0;
        for (int x = 0; x <= std::min(radius, width - 1); ++x) {
            sum += in[x];
        }
        for (int x = 0; x < width; ++x) {
            out[x] = sum * scale;
            if (x + radius + 1 < width) {
                sum += in[x + radius + 1];
            }
            if (x - radius >= 0) {
                sum -= in[x - radius];
            }
        }
    }
}

// One box pass down the columns, a whole row of running sums at a time.
void verticalPass(const float* source, float* target, int width, int height, int radius,
                  std::vector<float>& sums) {
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    sums.assign(static_cast<size_t>(width), 0.0f);
    float* __restrict sum = sums.data();
    const auto row = [&](int y) { return source + static_cast<ptrdiff_t>(y) * width; };
    for (int y = 0; y <= std::min(radius, height - 1); ++y) {
        const float* __restrict in = row(y);
        for (int x = 0; x < width; ++x) {
            sum[x] += in[x];
        }
    }
    for (int y = 0; y < height; ++y) {
        float* __restrict out = target + static_cast<ptrdiff_t>(y) * width;
        const float* __restrict entering = y + radius + 1 < height ? row(y + radius + 1) : nullptr;
        const float* __restrict leaving = y - radius >= 0 ? row(y - radius) : nullptr;
        for (int x = 0; x < width; ++x) {
            out[x] = sum[x] * scale;
        }
        if (entering != nullptr) {
            for (int x = 0; x < width; ++x) {
                sum[x] += entering[x];
            }
        }
        if (leaving != nullptr) {
            for (int x = 0; x < width; ++x) {
                sum[x] -= leaving[x];
            }
        }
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
        for (int x = 0; x < width; ++x) {
            row[x] = line[x];
        }
    }
    for (const int radius : radii) {
        horizontalPass(front.data(), back.data(), width, height, radius);
        std::swap(front, back);
    }
    std::vector<float> sums;
    for (const int radius : radii) {
        verticalPass(front.data(), back.data(), width, height, radius, sums);
        std::swap(front, back);
    }
    QImage result(width, height, QImage::Format_Alpha8);
    for (int y = 0; y < height; ++y) {
        uchar* line = result.scanLine(y);
        const float* row = front.data() + static_cast<ptrdiff_t>(y) * width;
        for (int x = 0; x < width; ++x) {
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
