#include "Overlay/Styles/NixieGlyphRenderer.h"

#include "Overlay/GlyphBitmap.h"
#include "Overlay/GlyphShadow.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace {

// The cell is 180 grid units high; its height is 1.24 × the font size.
constexpr double cellHeightPerFontSize = 1.24;
constexpr double gridHeight = 180;
constexpr double digitCellWidthPerFontSize = 0.68;
constexpr double colonCellWidthPerFontSize = 0.34;
constexpr double letterSpacingPerFontSize = 0.05;
// The widest glow stroke is 20 units wide (10 beyond the wire) and its blur reaches about
// 27 units further at full glow.
constexpr double bleedUnitsPerFilament = 10;
constexpr double bleedUnitsPerGlow = 27;

// Colours as drawn: the context keeps components within 0…1 (a glow of 2 asks for more).
QColor drawn(double red, double green, double blue, double alpha) {
    const auto unit = [](double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); };
    return QColor::fromRgbF(unit(red), unit(green), unit(blue), unit(alpha));
}

QColor drawn(const RGBAColor& color) {
    return drawn(color.red, color.green, color.blue, color.alpha);
}

// The hot centre line of every wire and dot.
QColor coreColor() {
    return drawn(1, 0.886, 0.741, 1);
}
QColor outerGlowColor(double glow) {
    return drawn(1, 0.239, 0, 0.55 * glow);
}
QColor innerGlowColor(double glow) {
    return drawn(1, 0.478, 0.1, 0.85 * glow);
}

QPen roundPen(const QColor& color, double width) {
    return QPen(QBrush(color), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A path is stroked as one shape: where its pieces overlap or cross (the mesh's diagonals, the
// loops of 8, the two strokes of 4) the colour is laid once, not twice. A stroke of no width
// draws nothing (a Qt pen of width 0 would draw a hairline instead).
void stroke(QPainter& painter, const QPainterPath& path, const QPen& pen) {
    if (pen.widthF() > 0) {
        QPainterPath outline = QPainterPathStroker(pen).createStroke(path);
        outline.setFillRule(Qt::WindingFill);
        painter.fillPath(outline, pen.brush());
    }
}

// A stroke that casts a glow of the given blur (device pixels) in its own colour.
void glowingStroke(QPainter& painter, const QPainterPath& path, const QPen& pen, double blur) {
    if (pen.widthF() > 0) {
        GlyphShadow(RGBAColor::fromColor(pen.color()), QPointF(0, 0), blur)
            .strokePath(painter, path, pen);
    }
}

void fillDot(QPainter& painter, QPointF centre, double radius, const QColor& color) {
    if (radius > 0) {
        QPainterPath dot;
        dot.addEllipse(centre, radius, radius);
        painter.fillPath(dot, color);
    }
}

} // namespace

struct NixieGlyphRenderer::Frame {
    double fontSize = 0;
    double scale = 1;
    double margin = 0;
    double unit = 0;
    double cellHeight = 0;
    double digitCellWidth = 0;
    double colonCellWidth = 0;
    // Tube, cathodes and mesh at the size of a digit's image, or null when none is shown.
    QImage backdrop;
};

const std::array<QPainterPath, 10>& NixieGlyphRenderer::digitPaths() {
    static const std::array<QPainterPath, 10> paths = [] {
        std::array<QPainterPath, 10> built;
        // A cubic segment given as its end point, then its two control points.
        const auto curve = [](QPainterPath& path, QPointF end, QPointF first, QPointF second) {
            path.cubicTo(first, second, end);
        };
        {
            QPainterPath& p = built[0];
            p.moveTo(50, 14);
            curve(p, {84, 90}, {69, 14}, {84, 30});
            curve(p, {50, 166}, {84, 150}, {69, 166});
            curve(p, {16, 90}, {31, 166}, {16, 150});
            curve(p, {50, 14}, {16, 30}, {31, 14});
            p.closeSubpath();
        }
        {
            QPainterPath& p = built[1];
            p.moveTo(30, 44);
            p.lineTo(54, 14);
            p.lineTo(54, 166);
        }
        {
            QPainterPath& p = built[2];
            p.moveTo(18, 48);
            curve(p, {51, 14}, {18, 26}, {33, 14});
            curve(p, {84, 47}, {70, 14}, {84, 27});
            curve(p, {46, 102}, {84, 68}, {66, 84});
            curve(p, {16, 166}, {28, 118}, {18, 140});
            p.lineTo(86, 166);
        }
        {
            QPainterPath& p = built[3];
            p.moveTo(20, 42);
            curve(p, {53, 14}, {22, 24}, {38, 14});
            curve(p, {83, 42}, {70, 14}, {83, 25});
            curve(p, {52, 72}, {83, 60}, {69, 72});
            curve(p, {87, 110}, {71, 72}, {87, 86});
            curve(p, {46, 166}, {87, 142}, {66, 166});
            curve(p, {15, 142}, {30, 166}, {19, 156});
        }
        {
            QPainterPath& p = built[4];
            p.moveTo(66, 14);
            p.lineTo(14, 120);
            p.lineTo(88, 120);
            p.moveTo(66, 14);
            p.lineTo(66, 166);
        }
        {
            QPainterPath& p = built[5];
            p.moveTo(82, 16);
            p.lineTo(34, 16);
            p.lineTo(26, 78);
            curve(p, {60, 66}, {38, 68}, {50, 64});
            curve(p, {88, 116}, {79, 70}, {88, 90});
            curve(p, {46, 166}, {88, 146}, {68, 166});
            curve(p, {14, 146}, {30, 166}, {19, 157});
        }
        {
            QPainterPath& p = built[6];
            p.moveTo(76, 22);
            curve(p, {45, 17}, {66, 15}, {54, 13});
            curve(p, {16, 102}, {26, 26}, {16, 58});
            curve(p, {52, 166}, {16, 141}, {31, 166});
            curve(p, {86, 124}, {72, 166}, {86, 150});
            curve(p, {51, 86}, {86, 100}, {70, 86});
            curve(p, {16, 120}, {33, 86}, {18, 100});
        }
        {
            QPainterPath& p = built[7];
            p.moveTo(16, 16);
            p.lineTo(86, 16);
            p.lineTo(42, 166);
        }
        {
            QPainterPath& p = built[8];
            p.moveTo(50, 14);
            curve(p, {81, 44}, {68, 14}, {81, 26});
            curve(p, {50, 76}, {81, 61}, {67, 74});
            curve(p, {17, 118}, {33, 78}, {17, 92});
            curve(p, {50, 166}, {17, 146}, {32, 166});
            curve(p, {83, 118}, {68, 166}, {83, 146});
            curve(p, {50, 76}, {83, 92}, {67, 78});
            curve(p, {19, 44}, {33, 74}, {19, 61});
            curve(p, {50, 14}, {19, 26}, {32, 14});
            p.closeSubpath();
        }
        {
            QPainterPath& p = built[9];
            p.moveTo(24, 158);
            curve(p, {55, 163}, {34, 165}, {46, 167});
            curve(p, {84, 78}, {74, 154}, {84, 122});
            curve(p, {48, 14}, {84, 39}, {69, 14});
            curve(p, {14, 56}, {28, 14}, {14, 30});
            curve(p, {49, 94}, {14, 80}, {30, 94});
            curve(p, {84, 60}, {67, 94}, {82, 80});
        }
        for (QPainterPath& path : built) {
            path.setFillRule(Qt::WindingFill);
        }
        return built;
    }();
    return paths;
}

QTransform NixieGlyphRenderer::depthTransform(int digit) {
    // (x, y) → (50 + z·(x − 50), 90 + z·(y − 90 + 0.9·k)), k running from −4.5 for 0 to 4.5
    // for 9.
    const double k = digit - 4.5;
    const double z = 1 - 0.006 * k;
    return QTransform::fromTranslate(-50, 0.9 * k - 90) * QTransform::fromScale(z, z) *
           QTransform::fromTranslate(50, 90);
}

double NixieGlyphRenderer::bleed(double fontSize) const {
    const double unit = cellHeightPerFontSize * fontSize / gridHeight;
    return unit *
           (bleedUnitsPerFilament * settings.filamentThickness + bleedUnitsPerGlow * settings.glow);
}

GlyphSet NixieGlyphRenderer::makeGlyphSet(double fontSize, double scale) const {
    return buildGlyphSet(fontSize, scale, std::nullopt);
}

GlyphSet NixieGlyphRenderer::makeGlyphSet(double fontSize, double scale, double bleedLimit) const {
    return buildGlyphSet(fontSize, scale, bleedLimit);
}

GlyphSet NixieGlyphRenderer::buildGlyphSet(double fontSize, double scale,
                                           std::optional<double> bleedLimit) const {
    Frame frame;
    frame.fontSize = fontSize;
    frame.scale = scale;
    // A margin below zero (a negative setting or limit) would cut into the cell itself.
    const double bleedMargin = effectiveBleed(fontSize, bleedLimit);
    frame.margin = std::isfinite(bleedMargin) ? std::max(bleedMargin, 0.0) : 0.0;
    frame.cellHeight = cellHeightPerFontSize * fontSize;
    frame.unit = frame.cellHeight / gridHeight;
    frame.digitCellWidth = digitCellWidthPerFontSize * fontSize;
    frame.colonCellWidth = colonCellWidthPerFontSize * fontSize;
    // Every digit's image has the same size and the same things behind its wire, so they are
    // drawn once and copied under each.
    if (settings.showsTubes || settings.showsCathodes || settings.showsMesh) {
        frame.backdrop = drawBackdrop(frame);
    }
    return makeStandardGlyphSet([&](QChar character) { return renderGlyph(character, frame); },
                                std::nullopt, GlyphLineMetrics{frame.cellHeight, 0});
}

QImage NixieGlyphRenderer::drawBackdrop(const Frame& frame) const {
    const QSizeF size(frame.digitCellWidth + 2 * frame.margin, frame.cellHeight + 2 * frame.margin);
    QImage backdrop(GlyphBitmap::pixelSize(size, frame.scale), QImage::Format_ARGB32_Premultiplied);
    if (backdrop.isNull()) {
        return backdrop;
    }
    backdrop.fill(0);
    QPainter painter(&backdrop);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.scale(frame.scale, frame.scale);
    painter.translate(frame.margin, frame.margin);
    if (settings.showsTubes) {
        drawTube(painter, frame.unit);
    }
    if (settings.showsCathodes) {
        drawCathodes(painter, frame.unit);
    }
    if (settings.showsMesh) {
        drawMesh(painter, frame.unit);
    }
    return backdrop;
}

std::optional<RenderedGlyph> NixieGlyphRenderer::renderGlyph(QChar character,
                                                             const Frame& frame) const {
    const bool isColon = character == QChar(u':');
    const double cellWidth = isColon ? frame.colonCellWidth : frame.digitCellWidth;
    const QSizeF size(cellWidth + 2 * frame.margin, frame.cellHeight + 2 * frame.margin);
    GlyphBitmap bitmap(size, frame.scale, GlyphBitmap::YAxis::down);
    if (!bitmap.isValid()) {
        return std::nullopt;
    }
    QPainter& painter = bitmap.painter();
    const bool isDigit = character >= QChar(u'0') && character <= QChar(u'9');
    if (isDigit && !frame.backdrop.isNull()) {
        painter.save();
        painter.resetTransform();
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, frame.backdrop);
        painter.restore();
    }
    painter.translate(frame.margin, frame.margin);
    if (isColon) {
        drawColon(painter, cellWidth, frame.cellHeight, frame.unit);
    } else if (character == QChar(u'-')) {
        drawDash(painter, cellWidth, frame.cellHeight, frame.unit);
    } else if (isDigit) {
        painter.save();
        painter.scale(frame.unit, frame.unit);
        drawWire(character.digitValue(), painter);
        painter.restore();
    }
    QImage image = bitmap.takeImage();
    if (image.isNull()) {
        return std::nullopt;
    }
    return RenderedGlyph{std::move(image), size,
                         cellWidth + letterSpacingPerFontSize * frame.fontSize, frame.margin,
                         frame.cellHeight + frame.margin};
}

void NixieGlyphRenderer::drawWire(int digit, QPainter& painter) const {
    // In grid units. The glow blurs are in device pixels, so they keep their size in pixels
    // whatever the font size.
    if (settings.showsDepth) {
        painter.setTransform(depthTransform(digit), true);
    }
    const QPainterPath& path = digitPaths()[static_cast<size_t>(digit)];
    const double filament = settings.filamentThickness;
    const double glow = settings.glow;
    if (glow > 0) {
        glowingStroke(painter, path, roundPen(outerGlowColor(glow), 20 * filament), 18 * glow);
        glowingStroke(painter, path, roundPen(innerGlowColor(glow), 11 * filament), 8 * glow);
    }
    stroke(painter, path, roundPen(drawn(settings.dischargeColor), 6 * filament));
    stroke(painter, path, roundPen(coreColor(), 2.2 * filament));
}

void NixieGlyphRenderer::drawCathodes(QPainter& painter, double viewScale) const {
    // Every wire, the lit one included, each at its own depth.
    painter.save();
    painter.scale(viewScale, viewScale);
    const QPen pen = roundPen(drawn(1, 0.686, 0.49, 0.09), 3 * settings.filamentThickness);
    for (int digit = 0; digit < 10; ++digit) {
        painter.save();
        if (settings.showsDepth) {
            painter.setTransform(depthTransform(digit), true);
        }
        stroke(painter, digitPaths()[static_cast<size_t>(digit)], pen);
        painter.restore();
    }
    painter.restore();
}

void NixieGlyphRenderer::drawDash(QPainter& painter, double cellWidth, double cellHeight,
                                  double viewScale) const {
    // In points; the glow's blur grows with the font, unlike the digits'.
    QPainterPath line;
    line.moveTo(0.2 * cellWidth, cellHeight / 2);
    line.lineTo(0.8 * cellWidth, cellHeight / 2);
    const double filament = settings.filamentThickness * viewScale;
    const double glow = settings.glow;
    if (glow > 0) {
        glowingStroke(painter, line, roundPen(outerGlowColor(glow), 11 * filament),
                      18 * viewScale * glow);
    }
    stroke(painter, line, roundPen(drawn(settings.dischargeColor), 6 * filament));
    stroke(painter, line, roundPen(coreColor(), 2.2 * filament));
}

void NixieGlyphRenderer::drawColon(QPainter& painter, double cellWidth, double cellHeight,
                                   double viewScale) const {
    const double filament = settings.filamentThickness * viewScale;
    const double glow = settings.glow;
    const QColor discharge = drawn(settings.dischargeColor);
    for (const double row : {0.31, 0.63}) {
        const QPointF centre(cellWidth / 2, row * cellHeight);
        if (glow > 0 && filament > 0) {
            QPainterPath halo;
            halo.addEllipse(centre, 9 * filament, 9 * filament);
            const QColor outer = outerGlowColor(glow);
            GlyphShadow(RGBAColor::fromColor(outer), QPointF(0, 0), 18 * glow * viewScale)
                .fillPath(painter, halo, outer);
        }
        fillDot(painter, centre, 5.5 * filament, discharge);
        fillDot(painter, centre, 3 * filament, coreColor());
    }
}

void NixieGlyphRenderer::drawTube(QPainter& painter, double viewScale) {
    painter.save();
    painter.scale(viewScale, viewScale);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, -6, 100, 192), 30, 30);
    // The glass body: brightest near the top, darkening outwards and past the end radius.
    QRadialGradient body(QPointF(50, 74.64), 138.24);
    body.setSpread(QGradient::PadSpread);
    body.setColorAt(0.0, drawn(1, 0.588, 0.275, 0.1));
    body.setColorAt(0.7, drawn(0.094, 0.047, 0.024, 0.55));
    body.setColorAt(1.0, drawn(0.031, 0.016, 0.008, 0.78));
    painter.fillPath(outline, body);
    stroke(
        painter, outline,
        QPen(QBrush(drawn(1, 0.863, 0.745, 0.13)), 1.4, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    QPainterPath highlight;
    highlight.moveTo(14, 4);
    highlight.cubicTo(QPointF(10, 40), QPointF(10, 140), QPointF(14, 176));
    stroke(painter, highlight, roundPen(drawn(1, 1, 1, 0.1), 7));
    painter.restore();
}

void NixieGlyphRenderer::drawMesh(QPainter& painter, double viewScale) {
    // Crossed diagonals in 11-unit rows between columns 13 units apart, stroked as one path so
    // that crossings do not darken; not clipped to the tube.
    painter.save();
    painter.scale(viewScale, viewScale);
    painter.setOpacity(0.55);
    QPainterPath lines;
    constexpr int columns = 10;
    for (int row = 0; row < 18; ++row) {
        const double top = 11.0 * row;
        const double bottom = top + 11;
        for (int column = 0; column + 1 < columns; ++column) {
            const double left = 13.0 * column;
            const double right = left + 13;
            lines.moveTo(left, top);
            lines.lineTo(right, bottom);
            lines.moveTo(right, top);
            lines.lineTo(left, bottom);
        }
    }
    stroke(
        painter, lines,
        QPen(QBrush(drawn(1, 0.706, 0.51, 0.16)), 0.9, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.restore();
}
