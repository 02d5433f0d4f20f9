#include "Overlay/Styles/LEDGlyphRenderer.h"

#include "Overlay/CoverageMask.h"
#include "Overlay/GlyphBitmap.h"
#include "Overlay/GlyphShadow.h"

#include <QPainter>
#include <QPolygonF>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

using Segment = LEDGlyphRenderer::Segment;

// The digit cell is 180 grid units high; its height is 1.12 × the font size.
constexpr double cellHeightPerFontSize = 1.12;
constexpr double gridHeight = 180;
constexpr double digitCellWidthPerFontSize = 0.62;
constexpr double colonCellWidthPerFontSize = 0.26;
constexpr double letterSpacingPerFontSize = 0.045;
// The glow reaches 7 × 3 grid units beyond a lit bar at full glow.
constexpr double bleedUnitsPerGlow = 7 * 3;
// Glow blur of a bar, in device pixels per unit of glow.
constexpr double glowBlurPerGlow = 14;
// The slant keeps the cell's middle row in place.
constexpr double slantPivotRow = 90;
constexpr double colonDotRadius = 10;
constexpr std::array<double, 2> colonDotRows{58, 128};

double unitFor(double fontSize) {
    return cellHeightPerFontSize * fontSize / gridHeight;
}

// A colour as drawn: components clamped to 0…1 and premultiplied by the given opacity.
struct Paint {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 0;
};

Paint ledPaintOf(const RGBAColor& color, double opacity) {
    const auto unit = [](double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); };
    const float alpha = unit(opacity);
    return {unit(color.red) * alpha, unit(color.green) * alpha, unit(color.blue) * alpha, alpha};
}

// One bar or dot at device resolution, in pixels of the glyph image: its antialiased coverage
// and, when it glows, the blurred coverage its glow casts. Every digit places its bars at the
// same spot of its image, so each is rasterised and blurred once per set and composited many
// times.
struct RasterShape {
    QRect region;
    QImage coverage;
    QImage glow;
};

RasterShape rasterise(const QPainterPath& path, const QTransform& toDevice, double glowBlurPixels,
                      float fillAlpha) {
    const double sigma = glowBlurPixels / 2;
    // The glow is a shadow of the fill: its mask carries the fill's opacity, and it spreads
    // as far as the blur reaches.
    const int reach = glowBlurPixels > 0 ? GlyphShadow::marginFor(sigma) + 1 : 0;
    const CoverageMask fill = CoverageMask::of(path, toDevice, reach);
    RasterShape shape{fill.region, fill.coverage, QImage()};
    if (glowBlurPixels > 0) {
        shape.glow = fill.blurred(fillAlpha, sigma, fill.region).coverage;
    }
    return shape;
}

// Premultiplied floating-point pixels that shapes are composited onto, source over, in the
// order they are drawn.
class GlyphCanvas {
public:
    explicit GlyphCanvas(QSize size)
        : m_size(size)
        , m_pixels(static_cast<size_t>(size.width()) * static_cast<size_t>(size.height()) * 4,
                   0.0f) {}

    // Source over through a coverage mask.
    void composite(const QRect& region, const QImage& mask, const Paint& paint) {
        if (mask.isNull() || paint.alpha <= 0) {
            return;
        }
        forEachRow(region, [&](float* pixels, int count, int column, int row) {
            const uchar* coverage = mask.constScanLine(row) + column;
            for (int i = 0; i < count; ++i) {
                over(pixels + 4 * i, paint, coverage[i]);
            }
        });
    }

    // A lit shape: with glow, its glow and its fill twice, then the fill once more plainly.
    // All five in one sweep, pixel by pixel in that order.
    void drawLit(const RasterShape& shape, const Paint& paint) {
        if (shape.coverage.isNull() || paint.alpha <= 0) {
            return;
        }
        if (shape.glow.isNull()) {
            composite(shape.region, shape.coverage, paint);
            return;
        }
        forEachRow(shape.region, [&](float* pixels, int count, int column, int row) {
            const uchar* glow = shape.glow.constScanLine(row) + column;
            const uchar* fill = shape.coverage.constScanLine(row) + column;
            for (int i = 0; i < count; ++i) {
                float* pixel = pixels + 4 * i;
                for (int pass = 0; pass < 2; ++pass) {
                    over(pixel, paint, glow[i]);
                    over(pixel, paint, fill[i]);
                }
                over(pixel, paint, fill[i]);
            }
        });
    }

    void writeInto(QImage& image) const {
        for (int y = 0; y < m_size.height(); ++y) {
            uchar* line = image.scanLine(y);
            const float* pixel = m_pixels.data() + (static_cast<size_t>(y) * m_size.width()) * 4;
            for (int i = 0; i < m_size.width() * 4; ++i) {
                line[i] = static_cast<uchar>(std::clamp(pixel[i] * 255.0f + 0.5f, 0.0f, 255.0f));
            }
        }
    }

private:
    static void over(float* pixel, const Paint& paint, uchar coverage) {
        if (coverage == 0) {
            return;
        }
        const float c = coverage * (1.0f / 255.0f);
        const float keep = 1.0f - paint.alpha * c;
        pixel[0] = paint.red * c + pixel[0] * keep;
        pixel[1] = paint.green * c + pixel[1] * keep;
        pixel[2] = paint.blue * c + pixel[2] * keep;
        pixel[3] = paint.alpha * c + pixel[3] * keep;
    }

    // Visits each row of canvas pixels inside the region: the first pixel, how many, and
    // where they start in the region's masks.
    template <typename Visit>
    void forEachRow(const QRect& region, Visit visit) {
        const QRect area = region.intersected(QRect(QPoint(0, 0), m_size));
        if (area.isEmpty()) {
            return;
        }
        for (int y = area.top(); y <= area.bottom(); ++y) {
            float* line = m_pixels.data() + (static_cast<size_t>(y) * m_size.width()) * 4;
            visit(line + 4 * area.left(), area.width(), area.left() - region.x(), y - region.y());
        }
    }

    QSize m_size;
    std::vector<float> m_pixels;
};

} // namespace

struct LEDGlyphRenderer::Shapes {
    std::array<RasterShape, 7> bars;
    RasterShape dash;
    std::array<RasterShape, 2> dots;
    Paint lit;
    Paint ghost;
};

const std::map<QChar, std::vector<LEDGlyphRenderer::Segment>>& LEDGlyphRenderer::segmentMap() {
    using enum Segment;
    static const std::map<QChar, std::vector<Segment>> map{
        {QChar(u'0'), {a, b, c, d, e, f}},    {QChar(u'1'), {b, c}},
        {QChar(u'2'), {a, b, g, e, d}},       {QChar(u'3'), {a, b, g, c, d}},
        {QChar(u'4'), {f, g, b, c}},          {QChar(u'5'), {a, f, g, c, d}},
        {QChar(u'6'), {a, f, g, e, c, d}},    {QChar(u'7'), {a, b, c}},
        {QChar(u'8'), {a, b, c, d, e, f, g}}, {QChar(u'9'), {a, b, f, g, c, d}},
    };
    return map;
}

QPainterPath LEDGlyphRenderer::segmentPath(Segment segment) {
    using Points = std::array<QPointF, 6>;
    static const std::array<Points, 7> outlines{{
        {{{25, 4}, {75, 4}, {84, 13}, {75, 22}, {25, 22}, {16, 13}}},
        {{{78, 26}, {87, 17}, {96, 26}, {96, 77}, {87, 86}, {78, 77}}},
        {{{78, 103}, {87, 94}, {96, 103}, {96, 154}, {87, 163}, {78, 154}}},
        {{{25, 158}, {75, 158}, {84, 167}, {75, 176}, {25, 176}, {16, 167}}},
        {{{4, 103}, {13, 94}, {22, 103}, {22, 154}, {13, 163}, {4, 154}}},
        {{{4, 26}, {13, 17}, {22, 26}, {22, 77}, {13, 86}, {4, 77}}},
        {{{25, 81}, {75, 81}, {84, 90}, {75, 99}, {25, 99}, {16, 90}}},
    }};
    const Points& points = outlines[static_cast<size_t>(segment)];
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addPolygon(QPolygonF(QList<QPointF>(points.begin(), points.end())));
    path.closeSubpath();
    return path;
}

double LEDGlyphRenderer::bleed(double fontSize) const {
    return unitFor(fontSize) * bleedUnitsPerGlow * settings.glow;
}

GlyphSet LEDGlyphRenderer::makeGlyphSet(double fontSize, double scale) const {
    return buildGlyphSet(fontSize, scale, std::nullopt);
}

GlyphSet LEDGlyphRenderer::makeGlyphSet(double fontSize, double scale, double bleedLimit) const {
    return buildGlyphSet(fontSize, scale, bleedLimit);
}

GlyphSet LEDGlyphRenderer::buildGlyphSet(double fontSize, double scale,
                                         std::optional<double> bleedLimit) const {
    const GlyphBackgroundStyle plate{RGBAColor{0, 0, 0, 0.55}, 0.14 * fontSize, 0.26 * fontSize,
                                     0.16 * fontSize};
    const GlyphLineMetrics metrics{cellHeightPerFontSize * fontSize, 0};

    // A margin below zero (a negative glow or limit) would cut into the cell itself.
    const double bleedMargin = effectiveBleed(fontSize, bleedLimit);
    const double margin = std::isfinite(bleedMargin) ? std::max(bleedMargin, 0.0) : 0.0;
    const double unit = unitFor(fontSize);
    const double glow = settings.glow > 0 ? settings.glow : 0;

    Shapes shapes;
    shapes.lit = ledPaintOf(settings.indicatorColor, settings.indicatorColor.alpha);
    // The ghost takes the indicator's hue at its own opacity; the indicator's alpha is not used.
    shapes.ghost = ledPaintOf(settings.indicatorColor, settings.ghostOpacity);

    // From the cell's top-left corner in points to the image's pixels, y downwards.
    const QTransform cellToDevice =
        QTransform::fromTranslate(margin, margin) * QTransform::fromScale(scale, scale);
    const QTransform gridToCell = QTransform::fromScale(unit, unit);
    // Applied to the context as a translation by (90·t·u, 0), the shear (x, y) → (x − t·y, y)
    // and the scaling by u, a grid point (x, y) lands at (u·x − t·u·y + 90·t·u, u·y): the top
    // leans right and the middle row stays in place.
    const QTransform slant =
        settings.isSlanted ? QTransform(1, 0, -slantTangent, 1, 0, 0) *
                                 QTransform::fromTranslate(slantPivotRow * slantTangent * unit, 0)
                           : QTransform();
    const double barBlur = glowBlurPerGlow * glow;
    for (const Segment segment : allSegments) {
        shapes.bars[static_cast<size_t>(segment)] = rasterise(
            segmentPath(segment), gridToCell * slant * cellToDevice, barBlur, shapes.lit.alpha);
    }
    // The dash never slants.
    shapes.dash =
        rasterise(segmentPath(Segment::g), gridToCell * cellToDevice, barBlur, shapes.lit.alpha);
    // The dots are placed by the cell's own unit, and their glow grows with it: unlike the
    // bars', their blur is measured in units of the grid, not in plain pixels.
    const double colonCentre = colonCellWidthPerFontSize * fontSize / 2;
    for (size_t i = 0; i < colonDotRows.size(); ++i) {
        QPainterPath dot;
        dot.addEllipse(QPointF(colonCentre, colonDotRows[i] * unit), colonDotRadius * unit,
                       colonDotRadius * unit);
        shapes.dots[i] = rasterise(dot, cellToDevice, barBlur * unit, shapes.lit.alpha);
    }

    return makeStandardGlyphSet(
        [&](QChar character) { return render(character, fontSize, scale, margin, shapes); }, plate,
        metrics);
}

std::optional<RenderedGlyph> LEDGlyphRenderer::render(QChar character, double fontSize,
                                                      double scale, double margin,
                                                      const Shapes& shapes) const {
    const bool isColon = character == QChar(u':');
    const double cellHeight = cellHeightPerFontSize * fontSize;
    const double cellWidth =
        (isColon ? colonCellWidthPerFontSize : digitCellWidthPerFontSize) * fontSize;
    const QSizeF size(cellWidth + 2 * margin, cellHeight + 2 * margin);

    GlyphBitmap bitmap(size, scale, GlyphBitmap::YAxis::down);
    if (!bitmap.isValid()) {
        return std::nullopt;
    }
    QImage image = bitmap.takeImage();
    if (image.isNull()) {
        return std::nullopt;
    }
    GlyphCanvas canvas(image.size());
    if (isColon) {
        for (const RasterShape& dot : shapes.dots) {
            canvas.drawLit(dot, shapes.lit);
        }
    } else if (character == QChar(u'-')) {
        canvas.drawLit(shapes.dash, shapes.lit);
    } else {
        // A character without a row of the map lights nothing.
        const auto row = segmentMap().find(character);
        for (const Segment segment : allSegments) {
            const bool isLit = row != segmentMap().end() &&
                               std::ranges::find(row->second, segment) != row->second.end();
            const RasterShape& bar = shapes.bars[static_cast<size_t>(segment)];
            if (isLit) {
                canvas.drawLit(bar, shapes.lit);
            } else {
                canvas.composite(bar.region, bar.coverage, shapes.ghost);
            }
        }
    }
    canvas.writeInto(image);
    return RenderedGlyph{std::move(image), size, cellWidth + letterSpacingPerFontSize * fontSize,
                         margin, cellHeight + margin};
}
