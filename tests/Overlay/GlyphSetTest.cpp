#include "Overlay/GlyphSet.h"

#include <gtest/gtest.h>

TEST(GlyphSetTest, CostsTheBytesPerRowTimesTheHeightOfEveryImage) {
    EXPECT_EQ(GlyphSet{}.byteCost(), 0);

    GlyphSet set;
    // 3 × 5 RGBA: 12 bytes a row. 7 × 2 Alpha8: rows are padded to 32 bits, so 8 bytes.
    set.glyphs[QChar(u'0')].image = QImage(3, 5, QImage::Format_RGBA8888_Premultiplied);
    set.glyphs[QChar(u':')].image = QImage(7, 2, QImage::Format_Alpha8);
    set.glyphs[QChar(u'-')] = RenderedGlyph{}; // an image-less glyph costs nothing
    EXPECT_EQ(set.byteCost(), 12 * 5 + 8 * 2);
}
