#pragma once

#include "Overlay/CustomStyleSettings.h"
#include "Overlay/TimecodeGlyphRenderer.h"

#include <QChar>
#include <QImage>
#include <QPainterPath>
#include <QRawFont>
#include <QTransform>
#include <optional>
#include <vector>

// Digits in the font the user chose, in the text colour, with an optional outline, drop shadow
// and glow in the text colour. Without a chosen font, or when it cannot be had, the monospaced
// system font at the chosen weight. Digits keep the font's own widths, so with a proportional
// font the timecode's width changes as it counts.
class CustomGlyphRenderer final : public TimecodeGlyphRenderer {
public:
    // Four premultiplied colour components (red, green, blue, alpha) in one SSE register.
    using Floats4 = float __attribute__((vector_size(16)));

    CustomStyleSettings settings;
    // The chosen font at any size (every use makes a copy at its own size); none = the
    // monospaced system font at `settings.weight`.
    std::optional<QRawFont> resolvedFont;

    // Resolves the settings' font source, writing no line: a font that cannot be had leaves the
    // monospaced system font, as a missing choice does. This is how the glyph cache makes one.
    explicit CustomGlyphRenderer(CustomStyleSettings settings = {});
    CustomGlyphRenderer(CustomStyleSettings settings, std::optional<QRawFont> resolvedFont);

    double bleed(double fontSize) const override;
    GlyphSet makeGlyphSet(double fontSize, double scale) const override;
    GlyphSet makeGlyphSet(double fontSize, double scale, double bleedLimit) const override;

    // The font the glyphs are drawn in at this size (points).
    QRawFont drawingFont(double fontSize) const;
    // Ascent and descent of the drawing font at this size.
    GlyphLineMetrics lineMetrics(double fontSize) const;

private:
    GlyphSet buildGlyphSet(double fontSize, double scale, std::optional<double> bleedLimit) const;
    std::optional<RenderedGlyph> renderGlyph(QChar character, const QRawFont& font, double fontSize,
                                             double scale, double margin,
                                             std::vector<Floats4>& scratch) const;
    // Glow, drop shadow, outline and fill of the glyph's outline (font units, y down from the
    // baseline) into the transparent image, placed by the transform into its device pixels.
    // The scratch holds the premultiplied pixels while they are drawn.
    void drawGlyph(QImage& image, const QPainterPath& outline, const QTransform& toDevice,
                   double fontSize, std::vector<Floats4>& scratch) const;
    // The first glyph the character maps to; none when the font has none for it.
    static std::optional<quint32> glyphIndex(QChar character, const QRawFont& font);
};
