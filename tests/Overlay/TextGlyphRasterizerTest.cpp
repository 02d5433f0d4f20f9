#include "Overlay/TextGlyphRasterizer.h"
#include "support/TestFonts.h"

#include <QList>
#include <QPainterPath>
#include <cmath>
#include <gtest/gtest.h>

namespace {

bool isEmpty(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != 0) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

TEST(TextGlyphRasterizerTest, PadsTheAdvanceBoxByTwoFifthsOfTheFontSize) {
    // Read from the font in use: fs 20 at scale 1.5, tracking 3.
    TextGlyphRasterizer text;
    text.font = TextGlyphRasterizer::monospacedSystemFont(20, QFont::Medium);
    text.tracking = 3;
    ASSERT_TRUE(text.font.isValid());
    const double advance = fontAdvance(text.font, u'5') + 3;
    const double ascent = text.font.ascent();
    const double descent = text.font.descent();

    const auto glyph = text.render(u'5', 20, 1.5);
    ASSERT_TRUE(glyph);
    EXPECT_DOUBLE_EQ(glyph->advance, advance);
    EXPECT_DOUBLE_EQ(glyph->leadingOffset, 8);
    EXPECT_DOUBLE_EQ(glyph->baselineOffset, 8 + ascent);
    EXPECT_DOUBLE_EQ(glyph->size.width(), 16 + advance);
    EXPECT_DOUBLE_EQ(glyph->size.height(), 16 + ascent + descent);
    EXPECT_EQ(glyph->image.size(),
              QSize(static_cast<int>(std::ceil((16 + advance) * 1.5)),
                    static_cast<int>(std::ceil((16 + ascent + descent) * 1.5))));
    EXPECT_EQ(glyph->image.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_FALSE(isEmpty(glyph->image));
}

TEST(TextGlyphRasterizerTest, GivesNothingForACharacterTheFontLacksAndAnEmptyImageForASpace) {
    TextGlyphRasterizer text;
    text.font = TextGlyphRasterizer::monospacedSystemFont(24, QFont::Medium);
    text.strokeColor = RGBAColor{0, 0, 0, 1};
    text.strokeWidth = 2;
    text.shadow = TextGlyphRasterizer::Shadow{RGBAColor{0, 0, 0, 1}, 2, 2};
    // U+0378 is unassigned: no font maps it.
    EXPECT_FALSE(text.render(QChar(0x0378), 24, 2));
    EXPECT_FALSE(TextGlyphRasterizer{}.render(u'1', 24, 2)); // no font at all

    const auto space = text.render(u' ', 24, 2);
    ASSERT_TRUE(space);
    EXPECT_DOUBLE_EQ(space->advance, fontAdvance(text.font, u' '));
    EXPECT_TRUE(isEmpty(space->image));
}

TEST(TextGlyphRasterizerTest, PutsTheBaselinePadPlusDescentAboveTheBottomEdge) {
    // A plain fill without outline or shadow: the digit's lit rows lie where its outline does,
    // measured from the baseline at baselineOffset below the top edge.
    TextGlyphRasterizer text;
    text.font = TextGlyphRasterizer::monospacedSystemFont(40, QFont::Medium);
    const auto one = text.render(u'1', 40, 1);
    ASSERT_TRUE(one);
    const QRectF outline =
        text.font.pathForGlyph(text.font.glyphIndexesForString("1").front()).boundingRect();
    // Rows lit by the digit's outline, from the image's top edge.
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < one->image.height(); ++y) {
        for (int x = 0; x < one->image.width(); ++x) {
            if (qAlpha(one->image.pixel(x, y)) > 128) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
    }
    EXPECT_NEAR(top, one->baselineOffset + outline.top(), 1.0);
    EXPECT_NEAR(bottom + 1, one->baselineOffset + outline.bottom(), 1.0);
}
