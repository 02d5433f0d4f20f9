/*
 * Pins down how a line of text becomes a layout, checking contentSize, bleed, canvasSize,
 * backgroundRect and the rect of each placement against sums done by hand. Most tests build a
 * small GlyphSet with chosen overhangs, pass it to TimecodeGlyphLayout::make and check the
 * optional it returns before reading it. Positions follow one pen that starts after the bleed and
 * any plate inset and moves on by each shown glyph's advance. The last two tests use real
 * renderers, so they also depend on the proportions of those styles.
 */
#include "Overlay/TimecodeGlyphLayout.h"
#include "Overlay/Styles/ClassicGlyphRenderer.h"
#include "Overlay/Styles/LEDGlyphRenderer.h"

#include <QtMath>
#include <gtest/gtest.h>

namespace {

// A glyph whose image reaches `left`, `right`, `above` and `below` beyond an advance box of
// width `advance` on a line of ascent 30 and descent 10 (negative values fall short of it).
RenderedGlyph boxedGlyph(double advance, double left, double right, double above, double below) {
    // Negative overhangs shrink the image: an advance of 20 with left -2, right -3, above -4 and
    // below -1 gives 15 by 35 points. The leading offset is then -2, so the image starts to the
    // right of the pen.
    RenderedGlyph made;
    made.size = QSizeF(left + advance + right, above + 30 + 10 + below);
    made.image = QImage(qCeil(made.size.width()), qCeil(made.size.height()),
                        QImage::Format_RGBA8888_Premultiplied);
    // A QImage made from a size alone has uninitialised pixels, so it is filled before use.
    made.image.fill(Qt::transparent);
    made.advance = advance;
    made.leadingOffset = left;
    made.baselineOffset = above + 30;
    return made;
}

// "0" to "9" with advance 20 and a margin of 5 all round, ":" narrower with advance 8.
GlyphSet digitsAndColon() {
    GlyphSet set;
    // Must stay at 30 and 10, the ascent and descent written into boxedGlyph, or the expected
    // baselines no longer hold.
    set.metrics = {30, 10};
    for (char c = '0'; c <= '9'; ++c)
        set.glyphs[QChar(c)] = boxedGlyph(20, 5, 5, 5, 5);
    set.glyphs[QChar(':')] = boxedGlyph(8, 5, 5, 5, 5);
    return set;
}

// Reads the shown characters back from the placements by image identity. Copies of a QImage share
// a cacheKey while separately built images differ, which tells "0" to "9" apart although their
// pixels are the same. It therefore needs placements that hold copies of the set's own images.
QString texts(const TimecodeGlyphLayout& layout, const GlyphSet& set) {
    QString shown;
    for (const auto& placement : layout.placements)
        for (const auto& [character, candidate] : set.glyphs)
            if (candidate.image.cacheKey() == placement.glyph.image.cacheKey())
                shown += character;
    return shown;
}

TEST(TimecodeGlyphLayoutTest, LinesTheGlyphsUpByTheirAdvancesOnOneBaseline) {
    const GlyphSet set = digitsAndColon();
    const auto layout = TimecodeGlyphLayout::make(set, "01:2");
    // An empty result must end the test here, because the lines below dereference the optional.
    ASSERT_TRUE(layout);
    // Advances 20 + 20 + 8 + 20 = 68 by ascent + descent 40; a 5 pt margin on every side.
    EXPECT_EQ(layout->contentSize, QSizeF(68, 40));
    EXPECT_EQ(layout->bleed, QSizeF(5, 5));
    EXPECT_EQ(layout->canvasSize, QSizeF(78, 50));
    // Without a plate the rect is still filled in: it is the content box moved in by the bleed.
    EXPECT_EQ(layout->backgroundRect, QRectF(5, 5, 68, 40));
    // Pens at 5, 25, 45, 53; each image starts 5 left of its pen and 5 above the ascent.
    const QRectF expected[] = {QRectF(0, 0, 30, 50), QRectF(20, 0, 30, 50), QRectF(40, 0, 18, 50),
                               QRectF(48, 0, 30, 50)};
    // The count is asserted first so that the loop cannot index past the end.
    ASSERT_EQ(layout->placements.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(layout->placements[i].rect, expected[i]) << i;
    // The colon is the telling one to compare, since the digits of this set are all built alike.
    EXPECT_EQ(layout->placements[2].glyph, set.glyphs.at(QChar(':')));
}

TEST(TimecodeGlyphLayoutTest, SkipsCharactersWithoutAGlyphWithoutLeavingAGap) {
    struct Case {
        QString text;
        QString kept;
    };
    const Case cases[] = {
        {"01.02", "0102"},
        {"1a:b2", "1:2"},
        {" 12 ", "12"},
        {"-12", "12"},                               // the set has no dash
        {QString::fromUtf8("1\u03012"), "2"},        // a digit with a combining accent is no digit
        {QString::fromUtf8("\u0661\u0662:3"), ":3"}, // Arabic-Indic digits are other characters
        {QString::fromUtf8("\U0001F600"
                           "7"),
         "7"}, // a character outside the basic plane
    };
    // One set serves all cases, because texts() finds a character only in the set its image came
    // from.
    const GlyphSet set = digitsAndColon();
    for (const Case& c : cases) {
        const auto layout = TimecodeGlyphLayout::make(set, c.text);
        ASSERT_TRUE(layout) << c.text.toStdString();
        EXPECT_EQ(texts(*layout, set), c.kept) << c.text.toStdString();
        // Each image starts one advance after the previous one.
        double pen = layout->bleed.width();
        // For "1a:b2" the pen goes 5, 25, 33, 53 and ends at the bleed of 5 plus a content width
        // of 48. Room kept for a skipped character would move the next image or leave the pen
        // short of that end.
        for (const auto& placement : layout->placements) {
            EXPECT_DOUBLE_EQ(placement.rect.left(), pen - placement.glyph.leadingOffset);
            pen += placement.glyph.advance;
        }
        EXPECT_DOUBLE_EQ(pen, layout->bleed.width() + layout->contentSize.width());
    }
}

// Covers both ways to end up with nothing: text with no character in the set, and a set with no
// glyphs whatever the text is. Each yields an empty optional, not a layout of zero size.
TEST(TimecodeGlyphLayoutTest, GivesNoLayoutWhenNothingCanBeShown) {
    const GlyphSet empty;
    const GlyphSet set = digitsAndColon();
    EXPECT_FALSE(TimecodeGlyphLayout::make(set, ""));
    EXPECT_FALSE(TimecodeGlyphLayout::make(set, "ab.-"));
    EXPECT_FALSE(TimecodeGlyphLayout::make(empty, "01:02:03:04"));
    EXPECT_FALSE(TimecodeGlyphLayout::make(empty, ""));
}

TEST(TimecodeGlyphLayoutTest, APlateAddsItsInsetsAroundTheText) {
    GlyphSet set = digitsAndColon();
    // Of the three lengths, 7 is added on the left and right and 3 at the top and bottom. The 4
    // must not show up in any size below.
    set.background = GlyphBackgroundStyle{{0, 0, 0, 0.5}, 4, 7, 3};
    const auto layout = TimecodeGlyphLayout::make(set, "12");
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->contentSize, QSizeF(40 + 2 * 7, 40 + 2 * 3));
    // The bleed of 5 goes round the plate, not just round the text, so each axis grows by 10 once
    // more.
    EXPECT_EQ(layout->canvasSize, QSizeF(54 + 10, 46 + 10));
    EXPECT_EQ(layout->backgroundRect, QRectF(5, 5, 54, 46));
    // The pen starts 7 right of the plate's left edge, the baseline 3 + 30 below its top.
    const auto& first = layout->placements.front();
    EXPECT_DOUBLE_EQ(first.rect.left() + first.glyph.leadingOffset, 5 + 7);
    EXPECT_DOUBLE_EQ(first.rect.top() + first.glyph.baselineOffset, 5 + 3 + 30);
}

// The bleed has one value per axis, used on both opposite sides: the larger of the left and right
// overhangs across, the larger of those above and below down, and zero if all fall short of the
// box.
TEST(TimecodeGlyphLayoutTest, BleedIsTheLargestOverhangOfTheShownGlyphsAndNeverNegative) {
    struct Case {
        const char* name;
        RenderedGlyph one;
        RenderedGlyph two;
        QSizeF bleed;
    };
    // In the last case the widths offer 3, 0, 0 and 5 and the heights 0, 8, 2 and 0, so 5 and 8
    // come from different glyphs.
    const Case cases[] = {
        {"inside the box on every side", boxedGlyph(20, -2, -3, -4, -1),
         boxedGlyph(20, -1, -1, -1, -1), QSizeF(0, 0)},
        {"left and above", boxedGlyph(20, 6, -3, 9, -1), boxedGlyph(20, 0, 0, 0, 0), QSizeF(6, 9)},
        {"right and below", boxedGlyph(20, -2, 4, -4, 2), boxedGlyph(20, 1, 0, 0, 1), QSizeF(4, 2)},
        {"each side from another glyph", boxedGlyph(20, 3, 0, 0, 8), boxedGlyph(20, 0, 5, 2, 0),
         QSizeF(5, 8)},
    };
    for (const Case& c : cases) {
        GlyphSet set;
        set.metrics = {30, 10};
        set.glyphs[QChar('1')] = c.one;
        set.glyphs[QChar('2')] = c.two;
        // A glyph the text does not use does not widen the bleed.
        set.glyphs[QChar('3')] = boxedGlyph(20, 50, 50, 50, 50);
        const auto layout = TimecodeGlyphLayout::make(set, "12");
        ASSERT_TRUE(layout) << c.name;
        EXPECT_EQ(layout->bleed, c.bleed) << c.name;
        EXPECT_EQ(layout->contentSize, QSizeF(40, 40)) << c.name;
        // The text box starts exactly one bleed in from the canvas corner, which leaves room for
        // the widest overhang.
        EXPECT_EQ(layout->backgroundRect.topLeft(), QPointF(c.bleed.width(), c.bleed.height()))
            << c.name;
    }
}

TEST(TimecodeGlyphLayoutTest, LaysAClassicTimecodeOutWithTheStylesMargin) {
    for (const bool showsPlate : {false, true}) {
        ClassicStyleSettings settings;
        settings.showsPlate = showsPlate;
        // Both plate settings go through the same checks, as the plate may change only the insets
        // and not the bleed.
        const GlyphSet set = ClassicGlyphRenderer(settings).makeGlyphSet(36, 2);
        ASSERT_EQ(set.glyphs.size(), 12u);
        const auto layout = TimecodeGlyphLayout::make(set, "01:02:03:04");
        ASSERT_TRUE(layout);
        ASSERT_EQ(layout->placements.size(), 11u);
        // Every classic image carries 0.4 × 36 = 14.4 pt beyond its advance box on each side.
        EXPECT_NEAR(layout->bleed.width(), 14.4, 1e-9);
        EXPECT_NEAR(layout->bleed.height(), 14.4, 1e-9);
        // Takes the advance of "0" for all eight digits, so it also requires every digit of the
        // style to be equally wide.
        const double advances =
            8 * set.glyphs.at(QChar('0')).advance + 3 * set.glyphs.at(QChar(':')).advance;
        // The plate's insets are 0.3 × 36 and 0.16 × 36.
        const double hi = showsPlate ? 10.8 : 0;
        // The expected values are decimal fractions without an exact binary form, hence the 1e-9
        // tolerance in the checks below.
        const double vi = showsPlate ? 5.76 : 0;
        const double ascent = set.metrics.ascent;
        EXPECT_NEAR(layout->contentSize.width(), advances + 2 * hi, 1e-9);
        EXPECT_NEAR(layout->contentSize.height(), ascent + set.metrics.descent + 2 * vi, 1e-9);
        const auto& placements = layout->placements;
        // The bleed and the leading offset cancel out, so the first image starts at 0 without a
        // plate and at 10.8 with one.
        EXPECT_NEAR(placements[0].rect.left(), 14.4 + hi - 14.4, 1e-9);
        EXPECT_NEAR(placements[0].rect.top() + placements[0].glyph.baselineOffset,
                    14.4 + vi + ascent, 1e-9);
        // Left edges can be compared directly only because all classic glyphs have the same
        // leading offset. With mixed offsets the pens would have to be compared instead.
        for (size_t i = 1; i < placements.size(); ++i) {
            EXPECT_NEAR(placements[i].rect.left(),
                        placements[i - 1].rect.left() + placements[i - 1].glyph.advance, 1e-9)
                << i;
            EXPECT_EQ(placements[i].rect.top(), placements[0].rect.top()) << i;
        }
        // In "01:02:03:04" index 2 is the first colon and index 10 the final "4", which shows that
        // the order of the text is kept.
        EXPECT_EQ(placements[2].glyph, set.glyphs.at(QChar(':')));
        EXPECT_EQ(placements[10].glyph, set.glyphs.at(QChar('4')));
    }
}

TEST(TimecodeGlyphLayoutTest, AnLEDTimecodeTakesItsCellsAndThePlatesInsets) {
    // Uses the renderer's default settings, so a change to the default plate or cell proportions
    // changes the sums below.
    const GlyphSet set = LEDGlyphRenderer().makeGlyphSet(36, 2);
    const auto layout = TimecodeGlyphLayout::make(set, "00:00:00:00");
    ASSERT_TRUE(layout);
    // 8 digits of 23.94 and 3 colons of 9.36 + 1.62 = 10.98, plus 2 × 9.36 of plate:
    // 191.52 + 32.94 + 18.72 = 243.18; height 40.32 + 2 × 5.76 = 51.84.
    EXPECT_NEAR(layout->contentSize.width(), 243.18, 1e-9);
    EXPECT_NEAR(layout->contentSize.height(), 51.84, 1e-9);
}

} // namespace
