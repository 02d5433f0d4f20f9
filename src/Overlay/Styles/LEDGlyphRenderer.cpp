#include "Overlay/Styles/LEDGlyphRenderer.h"

#include "Overlay/GlyphBitmap.h"
#include "Overlay/GlyphShadow.h"

#include <QBrush>
#include <QPainter>
#include <QPolygonF>
#include <QTransform>
#include <algorithm>
#include <cmath>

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

double unitFor(double fontSize) {
    return cellHeightPerFontSize * fontSize / gridHeight;
}

QColor colorOf(const RGBAColor& color) {
    return color.toColor();
}

} // namespace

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
    return makeStandardGlyphSet(
        [&](QChar character) { return render(character, fontSize, scale, bleedLimit); }, plate,
        metrics);
}

std::optional<RenderedGlyph> LEDGlyphRenderer::render(QChar character, double fontSize,
                                                      double scale,
                                                      std::optional<double> bleedLimit) const {
    const bool isColon = character == QChar(u':');
    const double cellHeight = cellHeightPerFontSize * fontSize;
    const double unit = unitFor(fontSize);
    const double cellWidth =
        (isColon ? colonCellWidthPerFontSize : digitCellWidthPerFontSize) * fontSize;
    const double margin = effectiveBleed(fontSize, bleedLimit);
    const QSizeF size(cellWidth + 2 * margin, cellHeight + 2 * margin);

    GlyphBitmap bitmap(size, scale, GlyphBitmap::YAxis::down);
    if (!bitmap.isValid()) {
        return std::nullopt;
    }
    QPainter& painter = bitmap.painter();
    painter.translate(margin, margin);
    if (isColon) {
        drawColon(painter, cellWidth, cellHeight);
    } else if (character == QChar(u'-')) {
        drawDash(painter, unit);
    } else {
        drawDigit(painter, character, unit);
    }
    QImage image = bitmap.takeImage();
    if (image.isNull()) {
        return std::nullopt;
    }
    return RenderedGlyph{std::move(image), size, cellWidth + letterSpacingPerFontSize * fontSize,
                         margin, cellHeight + margin};
}

void LEDGlyphRenderer::drawDigit(QPainter& painter, QChar digit, double viewScale) const {
    const auto row = segmentMap().find(digit);
    const auto isLit = [&](Segment segment) {
        return row != segmentMap().end() &&
               std::find(row->second.begin(), row->second.end(), segment) != row->second.end();
    };
    painter.save();
    if (settings.isSlanted) {
        // Applied to the context in this order, a grid point (x, y) lands at
        // (u·x − t·u·y + 90·t·u, u·y): the top leans right, the middle row stays.
        painter.translate(slantPivotRow * slantTangent * viewScale, 0);
        painter.setTransform(QTransform(1, 0, -slantTangent, 1, 0, 0), true);
    }
    painter.scale(viewScale, viewScale);
    // The ghost takes the indicator's hue at its own opacity; the indicator's alpha is not used.
    QColor ghost = colorOf(settings.indicatorColor);
    ghost.setAlphaF(static_cast<float>(std::clamp(settings.ghostOpacity, 0.0, 1.0)));
    for (const Segment segment : allSegments) {
        const QPainterPath path = segmentPath(segment);
        if (isLit(segment)) {
            fillLit(painter, path, glowBlurPerGlow * settings.glow);
        } else if (ghost.alpha() > 0) {
            painter.fillPath(path, ghost);
        }
    }
    painter.restore();
}

void LEDGlyphRenderer::drawDash(QPainter& painter, double viewScale) const {
    painter.save();
    painter.scale(viewScale, viewScale);
    fillLit(painter, segmentPath(Segment::g), glowBlurPerGlow * settings.glow);
    painter.restore();
}

void LEDGlyphRenderer::drawColon(QPainter& painter, double cellWidth, double cellHeight) const {
    // The dots are placed by the cell's own unit, and their glow grows with it: unlike the
    // bars', their blur is measured in units of the grid, not in plain pixels.
    const double unit = cellHeight / gridHeight;
    const double radius = 10 * unit;
    for (const double row : {58.0, 128.0}) {
        QPainterPath dot;
        dot.addEllipse(QPointF(cellWidth / 2, row * unit), radius, radius);
        fillLit(painter, dot, glowBlurPerGlow * settings.glow * unit);
    }
}

void LEDGlyphRenderer::fillLit(QPainter& painter, const QPainterPath& path,
                               double glowBlurPixels) const {
    const QBrush brush(colorOf(settings.indicatorColor));
    if (settings.glow > 0) {
        const GlyphShadow glow(settings.indicatorColor, QPointF(0, 0), glowBlurPixels);
        glow.fillPath(painter, path, brush);
        glow.fillPath(painter, path, brush);
    }
    painter.fillPath(path, brush);
}
