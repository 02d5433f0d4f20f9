/*
 * Draws the classic timecode look by turning the style settings into a text rasterizer and an
 * optional plate, then building the glyph set from both. Lengths are fractions of the font size,
 * so the look keeps its proportions. Settings are read on each call, so a change affects only
 * glyph sets made afterwards.
 */
#include "Overlay/Styles/ClassicGlyphRenderer.h"

namespace {

constexpr RGBAColor kWhite{1, 1, 1, 1};
constexpr RGBAColor kBlack{0, 0, 0, 1};

} // namespace

ClassicGlyphRenderer::ClassicGlyphRenderer(ClassicStyleSettings settings)
    : settings(settings) {}

double ClassicGlyphRenderer::bleed(double fontSize) const {
    return 0.4 * fontSize;
}

TextGlyphRasterizer ClassicGlyphRenderer::rasterizer(double fontSize) const {
    const bool inverted = settings.isInverted;
    TextGlyphRasterizer text;
    text.font = TextGlyphRasterizer::monospacedSystemFont(fontSize, QFont::Medium);
    text.tracking = 0;
    text.fillColor = inverted ? kBlack : kWhite;
    text.strokeColor = inverted ? kWhite : kBlack;
    text.strokeWidth = 0.045 * fontSize;
    // At font size 100 the two lengths are 14 and 5.5; the inverted shadow is slightly fainter,
    // 0.5 against 0.55.
    text.shadow =
        TextGlyphRasterizer::Shadow{inverted ? RGBAColor{1, 1, 1, 0.5} : RGBAColor{0, 0, 0, 0.55},
                                    0.14 * fontSize, 0.055 * fontSize};
    return text;
}

std::optional<GlyphBackgroundStyle> ClassicGlyphRenderer::plate(double fontSize) const {
    if (!settings.showsPlate) {
        return std::nullopt;
    }
    return GlyphBackgroundStyle{settings.isInverted ? RGBAColor{1, 1, 1, 0.58}
                                                    : RGBAColor{0, 0, 0, 0.58},
                                0.2 * fontSize, 0.3 * fontSize, 0.16 * fontSize};
}

GlyphSet ClassicGlyphRenderer::makeGlyphSet(double fontSize, double scale) const {
    const TextGlyphRasterizer text = rasterizer(fontSize);
    // The callback refers to locals of this method, so it must not outlive the call.
    return makeStandardGlyphSet(
        [&](QChar character) { return text.render(character, fontSize, scale); }, plate(fontSize),
        GlyphLineMetrics{text.font.ascent(), text.font.descent()});
}
