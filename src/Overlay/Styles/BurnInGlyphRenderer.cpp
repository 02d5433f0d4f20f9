#include "Overlay/Styles/BurnInGlyphRenderer.h"

#include "Overlay/GlyphBitmap.h"
#include "Overlay/GlyphShadow.h"

#include <QBrush>
#include <QFont>
#include <QFontDatabase>
#include <QPainterPath>
#include <QString>
#include <QTransform>
#include <algorithm>

namespace {

double unitClamped(double value) {
    return std::clamp(value, 0.0, 1.0);
}

QFont::Weight qtWeight(BurnInWeight weight) {
    switch (weight) {
    case BurnInWeight::ultraLight:
        return QFont::ExtraLight;
    case BurnInWeight::light:
        return QFont::Light;
    case BurnInWeight::regular:
        return QFont::Normal;
    case BurnInWeight::medium:
        return QFont::Medium;
    case BurnInWeight::bold:
        return QFont::Bold;
    }
    return QFont::Normal;
}

bool isDigit(QChar character) {
    return character >= QChar(u'0') && character <= QChar(u'9');
}

} // namespace

BurnInGlyphRenderer::BurnInGlyphRenderer(BurnInStyleSettings styleSettings)
    : settings(styleSettings) {}

double BurnInGlyphRenderer::bleed(double fontSize) const {
    return fontSize / 100.0 * 58.0 * settings.intensity;
}

GlyphSet BurnInGlyphRenderer::makeGlyphSet(double fontSize, double scale) const {
    return buildGlyphSet(fontSize, scale, std::nullopt);
}

GlyphSet BurnInGlyphRenderer::makeGlyphSet(double fontSize, double scale, double bleedLimit) const {
    return buildGlyphSet(fontSize, scale, bleedLimit);
}

std::array<BurnInGlyphRenderer::GlowLayer, 5>
BurnInGlyphRenderer::glowLayers(double fontSize) const {
    const double k = fontSize / 100.0;
    const double intensity = settings.intensity;
    const double warmth = settings.warmth;
    // Warmth pulls the outer rings' green and blue down, from yellow towards red.
    return {{
        {{1, unitClamped((150 - 40 * warmth) / 255), 20.0 / 255, unitClamped(0.38 * intensity)},
         2 * 58 * k * intensity},
        {{1, unitClamped((180 - 40 * warmth) / 255), 50.0 / 255, unitClamped(0.6 * intensity)},
         2 * 30 * k * intensity},
        {{1, 214.0 / 255, unitClamped((130 - 60 * warmth) / 255), unitClamped(0.85 * intensity)},
         2 * 15 * k * intensity},
        {{1, 246.0 / 255, 214.0 / 255, unitClamped(0.95 * intensity)}, 2 * 7 * k * intensity},
        {{1, 1, 1, 0.95}, 2 * 2 * k * intensity},
    }};
}

QRawFont BurnInGlyphRenderer::font(double fontSize, BurnInWeight weight) {
    QFont base = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    base.setWeight(qtWeight(weight));
    // Unhinted outlines and advances: the glyphs are scaled, not fitted to a pixel grid.
    base.setHintingPreference(QFont::PreferNoHinting);
    QRawFont rawFont = QRawFont::fromFont(base);
    rawFont.setPixelSize(fontSize);
    return rawFont;
}

std::map<QChar, RenderedGlyph>
BurnInGlyphRenderer::forceTabularDigits(std::map<QChar, RenderedGlyph> glyphs) {
    double widest = 0;
    for (const auto& [character, glyph] : glyphs) {
        if (isDigit(character)) {
            widest = std::max(widest, glyph.advance);
        }
    }
    for (auto& [character, glyph] : glyphs) {
        if (isDigit(character) && glyph.advance < widest) {
            glyph.leadingOffset += (widest - glyph.advance) / 2;
            glyph.advance = widest;
        }
    }
    return glyphs;
}

GlyphSet BurnInGlyphRenderer::buildGlyphSet(double fontSize, double scale,
                                            std::optional<double> bleedLimit) const {
    const QRawFont rawFont = font(fontSize, settings.weight);
    GlyphSet set;
    if (rawFont.isValid()) {
        for (const QChar character : timecodeGlyphSet()) {
            if (auto glyph = renderGlyph(character, rawFont, fontSize, scale, bleedLimit)) {
                set.glyphs.emplace(character, std::move(*glyph));
            }
        }
        set.metrics = {rawFont.ascent(), rawFont.descent()};
    }
    set.glyphs = forceTabularDigits(std::move(set.glyphs));
    return set;
}

quint32 BurnInGlyphRenderer::glyphIndex(QChar character, const QRawFont& rawFont) {
    const QList<quint32> indexes = rawFont.glyphIndexesForString(QString(character));
    return indexes.isEmpty() ? 0 : indexes.front();
}

std::optional<RenderedGlyph>
BurnInGlyphRenderer::renderGlyph(QChar character, const QRawFont& rawFont, double fontSize,
                                 double scale, std::optional<double> bleedLimit) const {
    const quint32 index = glyphIndex(character, rawFont);
    if (index == 0) {
        return std::nullopt;
    }
    const double ascent = rawFont.ascent();
    const double descent = rawFont.descent();
    const QList<QPointF> advances =
        rawFont.advancesForGlyphIndexes(QList<quint32>{index}, QRawFont::UseDesignMetrics);
    const double advance = advances.isEmpty() ? 0 : advances.front().x();
    const double cellWidth = advance + 0.04 * fontSize;
    // A margin below zero would cut into the glyph itself.
    const double margin = std::max(0.0, effectiveBleed(fontSize, bleedLimit));
    const QSizeF size(cellWidth + 2 * margin, ascent + descent + 2 * margin);

    GlyphBitmap bitmap(size, scale, GlyphBitmap::YAxis::up);
    if (!bitmap.isValid()) {
        return std::nullopt;
    }
    QPainterPath outline = rawFont.pathForGlyph(index);
    if (!outline.isEmpty()) {
        outline.setFillRule(Qt::WindingFill);
        // The font's outlines run y-down from the baseline; the bitmap runs y-up with the
        // baseline margin + descent above its bottom edge.
        outline = QTransform(1, 0, 0, -1, margin, descent + margin).map(outline);
        QPainter& painter = bitmap.painter();
        for (const GlowLayer& layer : glowLayers(fontSize)) {
            painter.save();
            const QColor color = layer.color.toColor();
            GlyphShadow(layer.color, QPointF(0, 0), layer.blur)
                .fillPath(painter, outline, QBrush(color));
            painter.restore();
        }
        painter.fillPath(outline, QBrush(Qt::white));
    }
    QImage image = bitmap.takeImage();
    if (image.isNull()) {
        return std::nullopt;
    }
    return RenderedGlyph{std::move(image), size, cellWidth, margin, ascent + margin};
}
