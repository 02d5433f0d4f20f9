/*
 * Checks the classic style's glyph images, metrics, colours and margin against numbers derived
 * from the font size. Expected widths and heights are measured from the monospaced system font at
 * run time, so they follow whichever font the machine provides. One test also reads a pixel back:
 * it finds the colon's lower dot in font coordinates, then applies the glyph's offsets and the
 * scale to reach the same spot in the image.
 */
#include "Overlay/Styles/ClassicGlyphRenderer.h"
#include "support/TestFonts.h"

#include <QList>
#include <QPainterPath>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// The middle of the colon's lower dot, in the font's own coordinates (y down from the baseline):
// well inside the fill, away from the outline's half-width.
QPointF lowerColonDot(const QRawFont& font) {
    const QPainterPath path = font.pathForGlyph(font.glyphIndexesForString(":").front());
    QRectF lowest;
    // The two dots are separate subpaths, so each yields its own polygon. With y growing downwards
    // the largest bottom edge marks the lower dot, and the null check lets the first polygon in.
    for (const QPolygonF& polygon : path.toSubpathPolygons()) {
        const QRectF bounds = polygon.boundingRect();
        if (lowest.isNull() || bounds.bottom() > lowest.bottom()) {
            lowest = bounds;
        }
    }
    return lowest.center();
}

} // namespace

TEST(ClassicGlyphRendererTest, RendersTheTwelveCharactersWithATwoFifthsMargin) {
    // fs 36, scale 2: each image is (28.8 + a) points wide and the next whole number of pixels at
    // or above twice that; the pen sits 14.4 in, the baseline 14.4 + ascent down.
    const ClassicGlyphRenderer renderer;
    const GlyphSet set = renderer.makeGlyphSet(36, 2);
    const QRawFont font = TextGlyphRasterizer::monospacedSystemFont(36, QFont::Medium);
    const double ascent = font.ascent();
    const double descent = font.descent();
    EXPECT_EQ(set.metrics, (GlyphLineMetrics{ascent, descent}));

    // Fatal on purpose, like the contains() check in the loop: the lookups below rely on the
    // characters being there.
    ASSERT_EQ(set.glyphs.size(), 12u);
    int64_t expectedCost = 0;
    for (const QChar character : TimecodeGlyphRenderer::timecodeGlyphSet()) {
        SCOPED_TRACE(QString(character).toStdString());
        ASSERT_TRUE(set.glyphs.contains(character));
        const RenderedGlyph& glyph = set.glyphs.at(character);
        const double a = fontAdvance(font, character);
        EXPECT_DOUBLE_EQ(glyph.advance, a);
        EXPECT_DOUBLE_EQ(glyph.size.width(), 28.8 + a);
        EXPECT_DOUBLE_EQ(glyph.size.height(), 28.8 + ascent + descent);
        const int width = static_cast<int>(std::ceil((28.8 + a) * 2));
        const int height = static_cast<int>(std::ceil((28.8 + ascent + descent) * 2));
        EXPECT_EQ(glyph.image.size(), QSize(width, height));
        EXPECT_DOUBLE_EQ(glyph.leadingOffset, 14.4);
        EXPECT_DOUBLE_EQ(glyph.baselineOffset, 14.4 + ascent);
        // Four bytes a pixel; widening the width first makes the whole product 64-bit.
        expectedCost += int64_t{width} * 4 * height;
    }
    EXPECT_EQ(set.byteCost(), expectedCost);
}

TEST(ClassicGlyphRendererTest, DrawsWhiteOrInvertedDigitsOnTheMatchingPlate) {
    struct Case {
        ClassicStyleSettings settings;
        RGBAColor fill;
        RGBAColor outline;
        RGBAColor shadow;
        std::optional<RGBAColor> plate;
    };
    const RGBAColor white{1, 1, 1, 1};
    const RGBAColor black{0, 0, 0, 1};
    // The first flag inverts the colours and the second shows the plate, so the four rows cover
    // every combination of the two.
    const Case cases[] = {
        {{false, true}, white, black, {0, 0, 0, 0.55}, RGBAColor{0, 0, 0, 0.58}},
        {{true, true}, black, white, {1, 1, 1, 0.5}, RGBAColor{1, 1, 1, 0.58}},
        {{false, false}, white, black, {0, 0, 0, 0.55}, std::nullopt},
        {{true, false}, black, white, {1, 1, 1, 0.5}, std::nullopt},
    };
    const double fs = 36;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "inverted " << c.settings.isInverted << " plate " << c.settings.showsPlate);
        const ClassicGlyphRenderer renderer(c.settings);
        const TextGlyphRasterizer text = renderer.rasterizer(fs);
        EXPECT_EQ(text.fillColor, c.fill);
        EXPECT_EQ(text.strokeColor, c.outline);
        // Stroke and shadow grow with the font: at 36 the stroke is 1.62 wide, and the shadow's
        // two lengths are 5.04 and 1.98.
        EXPECT_DOUBLE_EQ(text.strokeWidth, 0.045 * fs);
        EXPECT_DOUBLE_EQ(text.tracking, 0);
        EXPECT_EQ(text.shadow, (TextGlyphRasterizer::Shadow{c.shadow, 0.14 * fs, 0.055 * fs}));

        const GlyphSet set = renderer.makeGlyphSet(fs, 2);
        if (c.plate) {
            ASSERT_TRUE(set.background);
            EXPECT_EQ(set.background->color, *c.plate);
            // At font size 36 the radius is 0.2, the horizontal inset 0.3 and the vertical inset
            // 0.16 of the size.
            EXPECT_DOUBLE_EQ(set.background->cornerRadius, 7.2);
            EXPECT_DOUBLE_EQ(set.background->horizontalInset, 10.8);
            EXPECT_DOUBLE_EQ(set.background->verticalInset, 5.76);
        } else {
            EXPECT_FALSE(set.background);
        }

        // Inside the colon's dot only the opaque fill shows.
        const RenderedGlyph& colon = set.glyphs.at(u':');
        const QPointF dot = lowerColonDot(text.font);
        // The offsets put the font's origin into the image, and the factor 2 is the scale passed
        // to makeGlyphSet. Dropping the fraction picks the pixel that contains the point.
        const QPoint pixel(static_cast<int>((colon.leadingOffset + dot.x()) * 2),
                           static_cast<int>((colon.baselineOffset + dot.y()) * 2));
        EXPECT_EQ(colon.image.pixelColor(pixel), c.fill.toColor()) << pixel.x() << "," << pixel.y();
    }
}

TEST(ClassicGlyphRendererTest, BleedsTwoFifthsOfTheFontSizeAndIgnoresALimit) {
    const ClassicGlyphRenderer renderer;
    EXPECT_DOUBLE_EQ(renderer.bleed(36), 14.4);
    EXPECT_DOUBLE_EQ(renderer.effectiveBleed(36, std::nullopt), 14.4);
    // The reported bleed is the smaller of limit and margin, even though the drawn images below
    // keep their full margin.
    EXPECT_DOUBLE_EQ(renderer.effectiveBleed(36, 10.0), 10);
    EXPECT_DOUBLE_EQ(renderer.effectiveBleed(36, 20.0), 14.4);

    // The margin cannot shrink: a limited set is the plain set, pixel for pixel.
    const GlyphSet plain = renderer.makeGlyphSet(18, 1);
    // At size 18 the margin is 7.2, so 0 and 3.5 lie below it and 100 above.
    for (const double limit : {0.0, 3.5, 100.0}) {
        EXPECT_EQ(renderer.makeGlyphSet(18, 1, limit), plain) << limit;
    }
    // The same call through the base type must give the same set.
    const TimecodeGlyphRenderer& protocol = renderer;
    EXPECT_EQ(protocol.makeGlyphSet(18, 1, 2.0), plain);
}
