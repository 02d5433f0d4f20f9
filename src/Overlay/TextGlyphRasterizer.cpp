/*
 * Looks up one character's glyph in a raw font, flips its outline into bitmap space and paints it
 * into a padded image. Failures end in an empty optional. A successful result also carries the
 * advance and the baseline position, so that a caller can line glyphs up.
 */
#include "Overlay/TextGlyphRasterizer.h"

#include "Overlay/GlyphBitmap.h"
#include "Overlay/GlyphShadow.h"

#include <QFontDatabase>
#include <QPainterPath>
#include <QPen>
#include <QString>

QRawFont TextGlyphRasterizer::monospacedSystemFont(double size, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::NoFontMerging);
    QRawFont raw = QRawFont::fromFont(font);
    // The system font arrives with a size of its own, so the requested one is set last, on the raw
    // font.
    raw.setPixelSize(size);
    return raw;
}

std::optional<RenderedGlyph> TextGlyphRasterizer::render(QChar character, double fontSize,
                                                         double scale) const {
    if (!font.isValid()) {
        return std::nullopt;
    }
    const QList<quint32> indexes = font.glyphIndexesForString(QString(character));
    // Index 0 is the font's missing-glyph shape, so it counts as no glyph.
    if (indexes.size() != 1 || indexes.front() == 0) {
        return std::nullopt;
    }
    const quint32 index = indexes.front();

    const double pad = 0.4 * fontSize;
    const QList<QPointF> advances =
        font.advancesForGlyphIndexes(indexes, QRawFont::UseDesignMetrics);
    const double advance = (advances.isEmpty() ? 0.0 : advances.front().x()) + tracking;
    const double ascent = font.ascent();
    const double descent = font.descent();
    // With font size 100, advance 60, ascent 80 and descent 20, pad is 40 and the image 140 by
    // 180, its baseline 60 above the bottom and 120 below the top.
    const QSizeF size(2 * pad + advance, 2 * pad + ascent + descent);

    GlyphBitmap bitmap(size, scale, GlyphBitmap::YAxis::up);
    if (!bitmap.isValid()) {
        return std::nullopt;
    }
    // The font's outline has y growing downwards from the baseline; the bitmap's y grows upwards
    // from its bottom edge, and the baseline lies pad + descent above it.
    QPainterPath outline =
        QTransform(1, 0, 0, -1, pad, pad + descent).map(font.pathForGlyph(index));
    // Winding fill keeps overlapping contours solid; the default odd-even rule would cut holes
    // where they cross.
    outline.setFillRule(Qt::WindingFill);
    if (!outline.isEmpty()) {
        QPainter& painter = bitmap.painter();
        std::optional<GlyphShadow> activeShadow;
        if (shadow) {
            // Offset and blur are in device pixels, whatever the scale.
            activeShadow.emplace(shadow->color, QPointF(0, -shadow->offset), 2 * shadow->blur);
        }
        if (strokeColor && strokeWidth > 0) {
            const QPen pen(QBrush(strokeColor->toColor()), strokeWidth, Qt::SolidLine, Qt::RoundCap,
                           Qt::RoundJoin);
            if (activeShadow) {
                activeShadow->strokePath(painter, outline, pen);
            } else {
                painter.strokePath(outline, pen);
            }
            // The outline has already cast the shadow. Dropping it here stops the fill from
            // casting a second one over the outline.
            activeShadow.reset();
        }
        const QBrush fill(fillColor.toColor());
        if (activeShadow) {
            activeShadow->fillPath(painter, outline, fill);
        } else {
            painter.fillPath(outline, fill);
        }
    }
    QImage image = bitmap.takeImage();
    if (image.isNull()) {
        return std::nullopt;
    }
    return RenderedGlyph{std::move(image), size, advance, pad, pad + ascent};
}
