#pragma once

#include "Overlay/GlyphSet.h"
#include "Overlay/TimecodeGlyphRenderer.h"

#include <QString>
#include <cmath>
#include <gtest/gtest.h>

// The geometry of a drawn style whose glyphs stand in cells on the baseline: digits and the
// dash in a cell `digitWidth` wide, the colon in one `colonWidth` wide, every cell `height`
// high, each advance the cell plus `spacing`, and the margin all round; images at scale 2.
inline void expectCellGeometry(const GlyphSet& set, double digitWidth, double colonWidth,
                               double height, double spacing, double margin) {
    ASSERT_EQ(set.glyphs.size(), 12u);
    for (const QChar character : TimecodeGlyphRenderer::timecodeGlyphSet()) {
        const RenderedGlyph& glyph = set.glyphs.at(character);
        const double cellWidth = character == QChar(u':') ? colonWidth : digitWidth;
        SCOPED_TRACE(QString(character).toStdString());
        EXPECT_NEAR(glyph.size.width(), cellWidth + 2 * margin, 1e-9);
        EXPECT_NEAR(glyph.size.height(), height + 2 * margin, 1e-9);
        EXPECT_NEAR(glyph.advance, cellWidth + spacing, 1e-9);
        EXPECT_NEAR(glyph.leadingOffset, margin, 1e-9);
        EXPECT_NEAR(glyph.baselineOffset, height + margin, 1e-9);
        EXPECT_EQ(glyph.image.width(), static_cast<int>(std::ceil(glyph.size.width() * 2)));
        EXPECT_EQ(glyph.image.height(), static_cast<int>(std::ceil(glyph.size.height() * 2)));
    }
}
