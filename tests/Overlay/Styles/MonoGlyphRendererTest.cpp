/*
 * Compares a glyph renderer's images, metrics and rasterizer settings with values worked out from
 * the system font and the style settings. Two helpers serve the tests: one builds settings with
 * white text and a red outline, the other scans an image for red, so outline ink stands out from
 * fill and shadow. Lengths are in points, and only image dimensions are multiplied by the scale.
 */
#include "Overlay/Styles/MonoGlyphRenderer.h"

#include <QList>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Whether any pixel leans towards red: white text and a black shadow only ever give greys.
bool hasReddishPixel(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // The tolerance of 8 keeps small channel differences from counting: red 200 beside
            // green 192 is still grey, beside 191 it is reddish.
            if (qRed(pixel) > qGreen(pixel) + 8) {
                return true;
            }
        }
    }
    return false;
}

// The flag and the width are set independently, so a test can ask for width 2 with the outline
// switched off.
MonoStyleSettings monoWith(bool hasOutline, double outlineWidth) {
    MonoStyleSettings settings;
    settings.textColor = RGBAColor{1, 1, 1, 1};
    settings.hasOutline = hasOutline;
    settings.outlineColor = RGBAColor{1, 0, 0, 1};
    settings.outlineWidth = outlineWidth;
    return settings;
}

} // namespace

TEST(MonoGlyphRendererTest, TracksTheDigitsAndDrawsNoPlate) {
    const MonoGlyphRenderer renderer;
    const GlyphSet set = renderer.makeGlyphSet(36, 2);
    const QRawFont font = TextGlyphRasterizer::monospacedSystemFont(36, QFont::Medium);
    const QList<quint32> indexes = font.glyphIndexesForString("0");
    // Design metrics give the advance without hinting, so the sums below can be compared as exact
    // doubles.
    const double a = font.advancesForGlyphIndexes(indexes, QRawFont::UseDesignMetrics).front().x();

    ASSERT_EQ(set.glyphs.size(), 12u);
    const RenderedGlyph& zero = set.glyphs.at(u'0');
    // Tracking is 0.02 × 36 = 0.72. The pad on each side is 0.4 × 36 = 14.4, hence 28.8 in the
    // width.
    EXPECT_DOUBLE_EQ(zero.advance, a + 0.72);
    EXPECT_DOUBLE_EQ(zero.size.width(), 28.8 + a + 0.72);
    EXPECT_EQ(zero.image.width(), static_cast<int>(std::ceil((28.8 + a + 0.72) * 2)));
    EXPECT_DOUBLE_EQ(zero.leadingOffset, 14.4);
    EXPECT_DOUBLE_EQ(zero.baselineOffset, 14.4 + font.ascent());
    EXPECT_FALSE(set.background);
    EXPECT_EQ(set.metrics, (GlyphLineMetrics{font.ascent(), font.descent()}));

    EXPECT_DOUBLE_EQ(renderer.effectiveBleed(36, std::nullopt), 14.4);
    // A limit of 5 lies below the 14.4 bleed, yet the whole set must stay equal: this renderer's
    // margin does not shrink.
    EXPECT_EQ(renderer.makeGlyphSet(36, 2, 5.0), set);
}

TEST(MonoGlyphRendererTest, TakesTheOutlineWidthAsAFactorOfTheFontSize) {
    struct Case {
        MonoStyleSettings settings;
        std::optional<RGBAColor> stroke;
        double width;
    };
    // At font size 30 the expected strokes are 0.72 for width 2 and 1.8 for width 5.
    const Case cases[] = {
        {monoWith(true, 2), RGBAColor{1, 0, 0, 1}, 0.012 * 30 * 2},
        {monoWith(true, 5), RGBAColor{1, 0, 0, 1}, 0.012 * 30 * 5},
        {monoWith(false, 2), std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const TextGlyphRasterizer text = MonoGlyphRenderer(c.settings).rasterizer(30);
        EXPECT_EQ(text.strokeColor, c.stroke);
        EXPECT_DOUBLE_EQ(text.strokeWidth, c.width);
        EXPECT_EQ(text.fillColor, c.settings.textColor);
        EXPECT_DOUBLE_EQ(text.tracking, 0.6);
        EXPECT_EQ(text.shadow,
                  (TextGlyphRasterizer::Shadow{{0, 0, 0, 0.55}, 0.09 * 30, 0.03 * 30}));
    }
}

TEST(MonoGlyphRendererTest, AnOutlineOfWidthZeroStrokesNothingAndTheFillCastsTheShadow) {
    // A red outline of width 0 leaves no red anywhere, and the glyphs are exactly those without
    // an outline (the shadow falls on the fill); width 2 shows red.
    const GlyphSet zeroWidth = MonoGlyphRenderer(monoWith(true, 0)).makeGlyphSet(36, 2);
    // Width 2 with the flag off shows that a width alone strokes nothing.
    const GlyphSet noOutline = MonoGlyphRenderer(monoWith(false, 2)).makeGlyphSet(36, 2);
    const GlyphSet outlined = MonoGlyphRenderer(monoWith(true, 2)).makeGlyphSet(36, 2);
    ASSERT_EQ(zeroWidth.glyphs.size(), 12u);
    EXPECT_EQ(zeroWidth, noOutline);
    for (const QChar character : {QChar(u'0'), QChar(u'8'), QChar(u':')}) {
        EXPECT_FALSE(hasReddishPixel(zeroWidth.glyphs.at(character).image));
        EXPECT_TRUE(hasReddishPixel(outlined.glyphs.at(character).image));
    }
}
