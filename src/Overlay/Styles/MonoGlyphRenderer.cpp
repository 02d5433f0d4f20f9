/*
 * Packs the settings and font size into one rasteriser per glyph set, which then draws each
 * character and supplies the line metrics.
 */
#include "Overlay/Styles/MonoGlyphRenderer.h"

MonoGlyphRenderer::MonoGlyphRenderer(MonoStyleSettings settings)
    : settings(settings) {}

// Depends on the font size alone, not on the outline settings: size 50 gives 20.
double MonoGlyphRenderer::bleed(double fontSize) const {
    return 0.4 * fontSize;
}

TextGlyphRasterizer MonoGlyphRenderer::rasterizer(double fontSize) const {
    TextGlyphRasterizer text;
    text.font = TextGlyphRasterizer::monospacedSystemFont(fontSize, QFont::Medium);
    text.tracking = 0.02 * fontSize;
    text.fillColor = settings.textColor;
    // Without an outline the rasteriser's stroke defaults stay; with one, size 50 and outlineWidth
    // 2 give 0.012 × 50 × 2 = 1.2.
    if (settings.hasOutline) {
        text.strokeColor = settings.outlineColor;
        // A factor of the font size, not points.
        text.strokeWidth = 0.012 * fontSize * settings.outlineWidth;
    }
    text.shadow =
        TextGlyphRasterizer::Shadow{RGBAColor{0, 0, 0, 0.55}, 0.09 * fontSize, 0.03 * fontSize};
    return text;
}

GlyphSet MonoGlyphRenderer::makeGlyphSet(double fontSize, double scale) const {
    const TextGlyphRasterizer text = rasterizer(fontSize);
    return makeStandardGlyphSet(
        [&](QChar character) { return text.render(character, fontSize, scale); }, std::nullopt,
        GlyphLineMetrics{text.font.ascent(), text.font.descent()});
}
