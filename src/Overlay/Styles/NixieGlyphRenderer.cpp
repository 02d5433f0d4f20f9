#include "Overlay/Styles/NixieGlyphRenderer.h"

#include "Overlay/CoverageMask.h"
#include "Overlay/GlyphBitmap.h"
#include "Overlay/GlyphShadow.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>
#include <QRadialGradient>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace {

// Pixels are handled as little-endian words of their R, G, B, A bytes.
static_assert(std::endian::native == std::endian::little);

// The cell is 180 grid units high; its height is 1.24 × the font size.
constexpr double tubeCellHeightPerFontSize = 1.24;
constexpr double tubeGridHeight = 180;
constexpr double tubeDigitCellWidthPerFontSize = 0.68;
constexpr double tubeColonCellWidthPerFontSize = 0.34;
constexpr double tubeLetterSpacingPerFontSize = 0.05;
// The widest glow stroke is 20 units wide (10 beyond the wire) and its blur reaches about
// 27 units further at full glow.
constexpr double bleedUnitsPerFilament = 10;
constexpr double tubeBleedUnitsPerGlow = 27;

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

void fillDot(QPainter& painter, QPointF centre, double radius, const QColor& color) {
    if (radius > 0) {
        QPainterPath dot;
        dot.addEllipse(centre, radius, radius);
        painter.fillPath(dot, color);
    }
}

// The outline a pen strokes along a path, as one shape: where the path's pieces overlap or
// cross (the mesh's diagonals, the loops of 8, the two strokes of 4) it is covered once.
QPainterPath strokeOutline(const QPainterPath& path, const QPen& pen) {
    if (!(pen.widthF() > 0)) {
        // A Qt pen of width 0 would draw a hairline; a stroke of no width draws nothing.
        return {};
    }
    QPainterPath outline = QPainterPathStroker(pen).createStroke(path);
    outline.setFillRule(Qt::WindingFill);
    return outline;
}

using TubeMask = CoverageMask;

int reachOf(double blurPixels) {
    return blurPixels > 0 ? GlyphShadow::marginFor(blurPixels / 2) + 1 : 0;
}

// Each channel of a packed pixel times a / 255, rounded.
inline quint32 byteMultiply(quint32 pixel, quint32 a) {
    quint32 low = (pixel & 0x00ff00ffu) * a;
    low = ((low + ((low >> 8) & 0x00ff00ffu) + 0x00800080u) >> 8) & 0x00ff00ffu;
    quint32 high = ((pixel >> 8) & 0x00ff00ffu) * a;
    high = (high + ((high >> 8) & 0x00ff00ffu) + 0x00800080u) & 0xff00ff00u;
    return high | low;
}

// Source over onto premultiplied R, G, B, A bytes through a coverage mask, in a colour (its
// alpha included) at a further opacity: one source pixel and one keep factor per coverage level.
void composite(QImage& target, const TubeMask& mask, const QColor& color, double opacity = 1) {
    if (mask.coverage.isNull() || target.isNull()) {
        return;
    }
    const QRect area = mask.region.intersected(target.rect());
    if (area.isEmpty()) {
        return;
    }
    const double alpha = color.alphaF() * std::clamp(opacity, 0.0, 1.0);
    std::array<quint32, 256> source{};
    std::array<quint32, 256> keep{};
    for (int level = 0; level < 256; ++level) {
        const double a = alpha * level;
        const auto channel = [&](double component, quint32 limit) {
            return std::min(static_cast<quint32>(std::lround(component * a)), limit);
        };
        const quint32 a8 = static_cast<quint32>(std::lround(a));
        // Little-endian words of the R, G, B, A bytes; no channel may exceed the alpha, so that
        // source plus kept destination never carries into the next byte.
        source[level] = channel(color.redF(), a8) | (channel(color.greenF(), a8) << 8) |
                        (channel(color.blueF(), a8) << 16) | (a8 << 24);
        keep[level] = 255 - a8;
    }
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* pixels = reinterpret_cast<quint32*>(target.scanLine(y)) + area.left();
        const uchar* coverage =
            mask.coverage.constScanLine(y - mask.region.y()) + (area.left() - mask.region.x());
        for (int x = 0; x < area.width(); ++x) {
            const uchar level = coverage[x];
            if (level != 0) {
                pixels[x] = source[level] + byteMultiply(pixels[x], keep[level]);
            }
        }
    }
}

void stroke(QPainter& painter, const QPainterPath& path, const QPen& pen) {
    painter.fillPath(strokeOutline(path, pen), pen.brush());
}

// A stroke that casts a glow of the given blur (device pixels) in its own colour.
void glowingStroke(QPainter& painter, const QPainterPath& path, const QPen& pen, double blur) {
    if (pen.widthF() > 0) {
        GlyphShadow(RGBAColor::fromColor(pen.color()), QPointF(0, 0), blur)
            .strokePath(painter, path, pen);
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
    const double unit = tubeCellHeightPerFontSize * fontSize / tubeGridHeight;
    return unit * (bleedUnitsPerFilament * settings.filamentThickness +
                   tubeBleedUnitsPerGlow * settings.glow);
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
    frame.cellHeight = tubeCellHeightPerFontSize * fontSize;
    frame.unit = frame.cellHeight / tubeGridHeight;
    frame.digitCellWidth = tubeDigitCellWidthPerFontSize * fontSize;
    frame.colonCellWidth = tubeColonCellWidthPerFontSize * fontSize;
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
    GlyphBitmap bitmap(size, frame.scale, GlyphBitmap::YAxis::down);
    if (!bitmap.isValid()) {
        return {};
    }
    QPainterPath tube;
    tube.addRoundedRect(QRectF(0, -6, 100, 192), 30, 30);
    if (settings.showsTubes) {
        // The glass body: brightest near the top, darkening outwards and past the end radius.
        QPainter& painter = bitmap.painter();
        painter.translate(frame.margin, frame.margin);
        painter.scale(frame.unit, frame.unit);
        QRadialGradient body(QPointF(50, 74.64), 138.24);
        body.setSpread(QGradient::PadSpread);
        body.setColorAt(0.0, drawn(1, 0.588, 0.275, 0.1));
        body.setColorAt(0.7, drawn(0.094, 0.047, 0.024, 0.55));
        body.setColorAt(1.0, drawn(0.031, 0.016, 0.008, 0.78));
        painter.fillPath(tube, body);
    }
    QImage image = bitmap.takeImage();
    // The rest are strokes in plain colours, laid in the order drawn.
    const QTransform gridToDevice = QTransform::fromScale(frame.unit, frame.unit) *
                                    QTransform::fromTranslate(frame.margin, frame.margin) *
                                    QTransform::fromScale(frame.scale, frame.scale);
    if (settings.showsTubes) {
        const QPen rim(QBrush(Qt::black), 1.4, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        composite(image, CoverageMask::of(strokeOutline(tube, rim), gridToDevice, 0),
                  drawn(1, 0.863, 0.745, 0.13));
        QPainterPath highlight;
        highlight.moveTo(14, 4);
        highlight.cubicTo(QPointF(10, 40), QPointF(10, 140), QPointF(14, 176));
        composite(
            image,
            CoverageMask::of(strokeOutline(highlight, roundPen(Qt::black, 7)), gridToDevice, 0),
            drawn(1, 1, 1, 0.1));
    }
    if (settings.showsCathodes) {
        // Every wire, the lit one included, each at its own depth.
        const QPen pen = roundPen(Qt::black, 3 * settings.filamentThickness);
        const QColor cathode = drawn(1, 0.686, 0.49, 0.09);
        for (int digit = 0; digit < 10; ++digit) {
            const QTransform toDevice =
                settings.showsDepth ? depthTransform(digit) * gridToDevice : gridToDevice;
            composite(image,
                      CoverageMask::of(strokeOutline(digitPaths()[static_cast<size_t>(digit)], pen),
                                       toDevice, 0),
                      cathode);
        }
    }
    if (settings.showsMesh) {
        // Crossed diagonals in 11-unit rows between columns 13 units apart, stroked as one path
        // at a further opacity of 0.55; not clipped to the tube. The diagonals of neighbouring
        // cells continue one another, so each run is one long line: with flat caps it covers
        // exactly what its pieces would, at a fraction of the rasterising work.
        constexpr int rows = 18;
        constexpr int cells = 9;
        constexpr double rowHeight = 11;
        constexpr double columnWidth = 13;
        QPainterPath lines;
        // Falling to the right: the cells (column, row) with column − row = d.
        for (int d = 1 - rows; d < cells; ++d) {
            const int first = std::max(0, -d);
            const int last = std::min(rows - 1, cells - 1 - d);
            lines.moveTo(columnWidth * (first + d), rowHeight * first);
            lines.lineTo(columnWidth * (last + d + 1), rowHeight * (last + 1));
        }
        // Falling to the left: the cells with column + row = e.
        for (int e = 0; e < rows + cells - 1; ++e) {
            const int first = std::max(0, e - (cells - 1));
            const int last = std::min(rows - 1, e);
            lines.moveTo(columnWidth * (e - first + 1), rowHeight * first);
            lines.lineTo(columnWidth * (e - last), rowHeight * (last + 1));
        }
        const QPen pen(QBrush(Qt::black), 0.9, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        composite(image, CoverageMask::of(strokeOutline(lines, pen), gridToDevice, 0),
                  drawn(1, 0.706, 0.51, 0.16), 0.55);
    }
    return image;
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
    QImage image;
    if (character >= QChar(u'0') && character <= QChar(u'9')) {
        image = frame.backdrop.isNull() ? bitmap.takeImage() : frame.backdrop.copy();
        drawWire(character.digitValue(), image, frame);
    } else {
        QPainter& painter = bitmap.painter();
        painter.translate(frame.margin, frame.margin);
        if (isColon) {
            drawColon(painter, cellWidth, frame.cellHeight, frame.unit);
        } else if (character == QChar(u'-')) {
            drawDash(painter, cellWidth, frame.cellHeight, frame.unit);
        }
        image = bitmap.takeImage();
    }
    if (image.isNull()) {
        return std::nullopt;
    }
    return RenderedGlyph{std::move(image), size,
                         cellWidth + tubeLetterSpacingPerFontSize * frame.fontSize, frame.margin,
                         frame.cellHeight + frame.margin};
}

void NixieGlyphRenderer::drawWire(int digit, QImage& image, const Frame& frame) const {
    // In grid units, at the digit's depth. The glow blurs are in device pixels, so they keep
    // their size in pixels whatever the font size.
    const QTransform cellToDevice = QTransform::fromScale(frame.unit, frame.unit) *
                                    QTransform::fromTranslate(frame.margin, frame.margin) *
                                    QTransform::fromScale(frame.scale, frame.scale);
    const QTransform toDevice =
        settings.showsDepth ? depthTransform(digit) * cellToDevice : cellToDevice;
    const QPainterPath& path = digitPaths()[static_cast<size_t>(digit)];
    const double filament = settings.filamentThickness;
    const double glow = settings.glow;
    const auto outline = [&](double width) {
        return strokeOutline(path, roundPen(Qt::black, width * filament));
    };
    if (glow > 0) {
        // Each glow stroke casts its shadow in its own colour, then is drawn itself.
        struct Layer {
            double width;
            QColor color;
            double blur;
        };
        for (const Layer& layer : {Layer{20, outerGlowColor(glow), 18 * glow},
                                   Layer{11, innerGlowColor(glow), 8 * glow}}) {
            const TubeMask stroke =
                CoverageMask::of(outline(layer.width), toDevice, reachOf(layer.blur));
            composite(image, stroke.blurred(layer.color.alphaF(), (layer.blur) / 2, stroke.region),
                      layer.color);
            composite(image, stroke, layer.color);
        }
    }
    composite(image, CoverageMask::of(outline(6), toDevice, 0), drawn(settings.dischargeColor));
    composite(image, CoverageMask::of(outline(2.2), toDevice, 0), coreColor());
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
