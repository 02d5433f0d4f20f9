#include "Overlay/Styles/LEDGlyphRenderer.h"

#include "Overlay/Styles/GlyphCellGeometry.h"
#include "Overlay/Styles/GlyphPixels.h"

#include <QImage>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using Segment = LEDGlyphRenderer::Segment;

// At font size 36 the digit cell is 1.12 × 36 = 40.32 pt high, one grid unit 40.32 / 180 =
// 0.224 pt.
constexpr double kFontSize = 36;
constexpr double kUnit = 0.224;

LEDStyleSettings plainSettings() {
    LEDStyleSettings settings;
    settings.indicatorColor = RGBAColor{1, 0, 0, 1};
    settings.glow = 0;
    settings.ghostOpacity = 0;
    settings.isSlanted = false;
    return settings;
}

using namespace GlyphPixels;

// The pixel under a point of the design grid, for an unslanted glyph.
Pixel gridPixel(const RenderedGlyph& glyph, double scale, double gridX, double gridY) {
    return GlyphPixels::gridPixel(glyph, scale, kUnit, 180 * kUnit, gridX, gridY);
}

// A point well inside each bar.
QPointF segmentCentre(Segment segment) {
    switch (segment) {
    case Segment::a:
        return {50, 13};
    case Segment::b:
        return {87, 51.5};
    case Segment::c:
        return {87, 128.5};
    case Segment::d:
        return {50, 167};
    case Segment::e:
        return {13, 128.5};
    case Segment::f:
        return {13, 51.5};
    case Segment::g:
        return {50, 90};
    }
    return {};
}

char segmentName(Segment segment) {
    return static_cast<char>('a' + static_cast<int>(segment));
}

// The alpha-weighted mean x of one pixel row, in points.
double rowCentroid(const QImage& image, int row, double scale) {
    double weight = 0;
    double sum = 0;
    for (int x = 0; x < image.width(); ++x) {
        const int alpha = pixelAt(image, x, row).alpha;
        weight += alpha;
        sum += alpha * (x + 0.5);
    }
    return weight > 0 ? sum / weight / scale : std::nan("");
}

TEST(LEDGlyphRendererTest, CellGeometryFollowsTheFontSizeAndTheGlowMargin) {
    struct Case {
        double glow;
        std::optional<double> limit;
        double margin;
    };
    // The margin is the bleed u × 21 × glow = 4.704 at glow 1, lowered to a smaller limit.
    const Case cases[] = {
        {1, std::nullopt, 4.704}, {0, std::nullopt, 0}, {2, std::nullopt, 9.408}, {1, 2.0, 2},
        {1, 10.0, 4.704},
    };
    for (const Case& c : cases) {
        LEDStyleSettings settings = LEDStyleSettings::standard();
        settings.glow = c.glow;
        const LEDGlyphRenderer renderer(settings);
        SCOPED_TRACE(testing::Message() << "glow " << c.glow << " limit " << c.limit.value_or(-1));
        EXPECT_NEAR(renderer.effectiveBleed(kFontSize, c.limit), c.margin, 1e-9);
        const GlyphSet set = c.limit ? renderer.makeGlyphSet(kFontSize, 2, *c.limit)
                                     : renderer.makeGlyphSet(kFontSize, 2);
        // Digits and the dash sit in a 0.62 × 36 = 22.32 pt cell, the colon in 0.26 × 36 =
        // 9.36 pt; every advance adds 0.045 × 36 = 1.62 pt.
        expectCellGeometry(set, 22.32, 9.36, 40.32, 1.62, c.margin);
        EXPECT_NEAR(set.glyphs.at(QChar(u'8')).advance, 23.94, 1e-9);
        EXPECT_NEAR(set.metrics.ascent, 40.32, 1e-9);
        EXPECT_EQ(set.metrics.descent, 0);
    }
    // A limit at or above the bleed changes nothing at all.
    const LEDGlyphRenderer renderer;
    EXPECT_EQ(renderer.makeGlyphSet(kFontSize, 2, 10), renderer.makeGlyphSet(kFontSize, 2));
}

TEST(LEDGlyphRendererTest, PlateIsAlwaysTheDarkOne) {
    LEDStyleSettings lowest = plainSettings();
    lowest.indicatorColor = RGBAColor{0, 0, 0, 0};
    // Black at 0.55, radius 0.14 × 36, insets 0.26 × 36 and 0.16 × 36.
    for (const LEDStyleSettings& settings : {LEDStyleSettings::standard(), lowest}) {
        const GlyphSet set = LEDGlyphRenderer(settings).makeGlyphSet(kFontSize, 1);
        ASSERT_TRUE(set.background.has_value());
        EXPECT_EQ(set.background->color, (RGBAColor{0, 0, 0, 0.55}));
        EXPECT_NEAR(set.background->cornerRadius, 5.04, 1e-9);
        EXPECT_NEAR(set.background->horizontalInset, 9.36, 1e-9);
        EXPECT_NEAR(set.background->verticalInset, 5.76, 1e-9);
    }
}

TEST(LEDGlyphRendererTest, DigitsLightTheirSegmentsOnly) {
    const std::map<char, std::string> lit{
        {'0', "abcdef"}, {'1', "bc"},     {'2', "abdeg"}, {'3', "abcdg"},   {'4', "bcfg"},
        {'5', "acdfg"},  {'6', "acdefg"}, {'7', "abc"},   {'8', "abcdefg"}, {'9', "abcdfg"},
    };
    constexpr double scale = 4;
    const GlyphSet set = LEDGlyphRenderer(plainSettings()).makeGlyphSet(kFontSize, scale);
    for (const auto& [digit, segments] : lit) {
        const RenderedGlyph& glyph = set.glyphs.at(QChar(digit));
        for (const Segment segment : LEDGlyphRenderer::allSegments) {
            const QPointF centre = segmentCentre(segment);
            const Pixel pixel = gridPixel(glyph, scale, centre.x(), centre.y());
            const bool isLit = segments.find(segmentName(segment)) != std::string::npos;
            SCOPED_TRACE(testing::Message() << digit << " segment " << segmentName(segment));
            EXPECT_EQ(pixel.alpha, isLit ? 255 : 0);
            EXPECT_EQ(pixel.red, isLit ? 255 : 0);
            EXPECT_EQ(pixel.green, 0);
        }
    }
}

TEST(LEDGlyphRendererTest, GhostsTakeTheIndicatorHueAtTheirOwnOpacity) {
    LEDStyleSettings settings = plainSettings();
    // The indicator's own alpha scales the lit bars but not the ghosts.
    settings.indicatorColor = RGBAColor{1, 0, 0, 0.5};
    settings.ghostOpacity = 0.3;
    constexpr double scale = 4;
    const RenderedGlyph one =
        LEDGlyphRenderer(settings).makeGlyphSet(kFontSize, scale).glyphs.at(QChar(u'1'));
    const Pixel lit = gridPixel(one, scale, 87, 51.5);
    const Pixel ghost = gridPixel(one, scale, 50, 13);
    // 0.5 × 255 ≈ 128 and 0.3 × 255 ≈ 77, premultiplied red equal to alpha.
    EXPECT_NEAR(lit.alpha, 128, 1);
    EXPECT_NEAR(lit.red, 128, 1);
    EXPECT_NEAR(ghost.alpha, 77, 1);
    EXPECT_NEAR(ghost.red, 77, 1);
    EXPECT_EQ(ghost.green, 0);
}

TEST(LEDGlyphRendererTest, GlowSpillsAroundLitBarsOnlyWhenSet) {
    // Just below segment a (which ends at row 22) and right of the cell, in the margin.
    constexpr double scale = 2;
    for (const double glow : {0.0, 1.0}) {
        LEDStyleSettings settings = plainSettings();
        settings.glow = glow;
        const RenderedGlyph seven =
            LEDGlyphRenderer(settings).makeGlyphSet(kFontSize, scale).glyphs.at(QChar(u'7'));
        const Pixel belowA = gridPixel(seven, scale, 50, 26);
        const QImage& image = seven.image;
        const Pixel marginBesideB =
            pixelAt(image, image.width() - 1,
                    static_cast<int>((seven.baselineOffset - 40.32 + 51.5 * kUnit) * scale));
        SCOPED_TRACE(testing::Message() << "glow " << glow);
        if (glow == 0) {
            EXPECT_EQ(belowA.alpha, 0);
        } else {
            EXPECT_GT(belowA.alpha, 60);
            EXPECT_GT(marginBesideB.alpha, 0);
            EXPECT_EQ(belowA.green, 0);
        }
    }
}

TEST(LEDGlyphRendererTest, SlantLeansTheTopRightAroundTheMiddleRow) {
    constexpr double scale = 4;
    LEDStyleSettings upright = plainSettings();
    LEDStyleSettings slanted = upright;
    slanted.isSlanted = true;
    const RenderedGlyph straight =
        LEDGlyphRenderer(upright).makeGlyphSet(kFontSize, scale).glyphs.at(QChar(u'8'));
    const RenderedGlyph leaning =
        LEDGlyphRenderer(slanted).makeGlyphSet(kFontSize, scale).glyphs.at(QChar(u'8'));
    struct Case {
        char segment;
        double gridRow;
        double shift;
    };
    // tan 6° × (90 − y) × u: 0.1051 × 77 × 0.224 ≈ 1.81 pt for a's and d's middle rows.
    const Case cases[] = {{'a', 13, 1.8128}, {'d', 167, -1.8128}, {'g', 90, 0}};
    for (const Case& c : cases) {
        // The pixel row whose centre is nearest the grid row (no margin at glow 0).
        const int row = static_cast<int>(std::floor(c.gridRow * kUnit * scale));
        const double rowY = (row + 0.5) / scale / kUnit;
        const double expected = LEDGlyphRenderer::slantTangent * (90 - rowY) * kUnit;
        SCOPED_TRACE(c.segment);
        EXPECT_NEAR(expected, c.shift, 0.03);
        // Unslanted every bar's row is centred on the grid's x = 50.
        EXPECT_NEAR(rowCentroid(straight.image, row, scale), 50 * kUnit, 0.02);
        EXPECT_NEAR(rowCentroid(leaning.image, row, scale) -
                        rowCentroid(straight.image, row, scale),
                    expected, 0.03);
    }
}

TEST(LEDGlyphRendererTest, ColonAndDashNeverSlant) {
    LEDStyleSettings upright = LEDStyleSettings::standard();
    upright.isSlanted = false;
    LEDStyleSettings slanted = upright;
    slanted.isSlanted = true;
    const GlyphSet straight = LEDGlyphRenderer(upright).makeGlyphSet(kFontSize, 2);
    const GlyphSet leaning = LEDGlyphRenderer(slanted).makeGlyphSet(kFontSize, 2);
    for (const QChar character : {QChar(u':'), QChar(u'-')}) {
        EXPECT_EQ(straight.glyphs.at(character), leaning.glyphs.at(character))
            << QString(character).toStdString();
    }
    EXPECT_NE(straight.glyphs.at(QChar(u'1')).image, leaning.glyphs.at(QChar(u'1')).image);
}

TEST(LEDGlyphRendererTest, ColonDotsAndDashBarSitWhereTheGridPutsThem) {
    constexpr double scale = 4;
    const GlyphSet set = LEDGlyphRenderer(plainSettings()).makeGlyphSet(kFontSize, scale);
    const RenderedGlyph& colon = set.glyphs.at(QChar(u':'));
    const RenderedGlyph& dash = set.glyphs.at(QChar(u'-'));
    // Dots of radius 10u centred on the colon cell (x = 4.68 pt) at rows 58 and 128; the grid
    // x of the cell's centre is 4.68 / 0.224 ≈ 20.9.
    const double centreX = 4.68 / kUnit;
    EXPECT_EQ(gridPixel(colon, scale, centreX, 58).alpha, 255);
    EXPECT_EQ(gridPixel(colon, scale, centreX, 128).alpha, 255);
    EXPECT_EQ(gridPixel(colon, scale, centreX, 93).alpha, 0);
    EXPECT_EQ(gridPixel(colon, scale, centreX, 72).alpha, 0);
    // The dash is segment g alone, with no ghosts even when they are on.
    LEDStyleSettings ghosted = plainSettings();
    ghosted.ghostOpacity = 0.3;
    const RenderedGlyph ghostedDash =
        LEDGlyphRenderer(ghosted).makeGlyphSet(kFontSize, scale).glyphs.at(QChar(u'-'));
    EXPECT_EQ(gridPixel(dash, scale, 50, 90).alpha, 255);
    for (const Segment segment : {Segment::a, Segment::b, Segment::d, Segment::e}) {
        const QPointF centre = segmentCentre(segment);
        EXPECT_EQ(gridPixel(ghostedDash, scale, centre.x(), centre.y()).alpha, 0)
            << segmentName(segment);
    }
}

TEST(LEDGlyphRendererTest, BarGlowIsInDevicePixelsWhileTheColonGlowGrowsWithTheFont) {
    // Font size 84 at scale 1 and 42 at scale 2 give the same cells and margins in pixels
    // (u × scale = 0.5227), so only blurs set in device pixels keep the images alike: the
    // bars' 14 px do, the colon's 14u px is 7.3 px at 84 and half that at 42.
    const LEDGlyphRenderer renderer;
    const GlyphSet large = renderer.makeGlyphSet(84, 1);
    const GlyphSet fine = renderer.makeGlyphSet(42, 2);
    for (const QChar character : {QChar(u'8'), QChar(u'-'), QChar(u':')}) {
        const QImage& a = large.glyphs.at(character).image;
        const QImage& b = fine.glyphs.at(character).image;
        ASSERT_EQ(a.size(), b.size());
    }
    EXPECT_LE(
        largestDifference(large.glyphs.at(QChar(u'8')).image, fine.glyphs.at(QChar(u'8')).image),
        2);
    EXPECT_LE(
        largestDifference(large.glyphs.at(QChar(u'-')).image, fine.glyphs.at(QChar(u'-')).image),
        2);
    // Four pixels right of the upper dot's edge (centre x 21.9 px, radius 5.2 px, row 30.3 px
    // plus the 10.98 px margin) the wider glow is clearly stronger.
    const RenderedGlyph& colon = large.glyphs.at(QChar(u':'));
    const int x = static_cast<int>(colon.size.width() / 2 + 10 * 84 * 1.12 / 180 + 4);
    const int y = static_cast<int>(colon.leadingOffset + 58 * 84 * 1.12 / 180);
    const int wide = pixelAt(colon.image, x, y).alpha;
    const int narrow = pixelAt(fine.glyphs.at(QChar(u':')).image, x, y).alpha;
    EXPECT_GT(wide, narrow + 20) << wide << " vs " << narrow;
}

TEST(LEDGlyphRendererTest, BleedLimitNarrowsTheMarginButNotTheGlow) {
    // Lowering the margin by exactly half a point at scale 2 moves the cell by one whole pixel,
    // so the narrower image must equal the full one with one pixel cut from each side.
    const LEDGlyphRenderer renderer;
    const double full = renderer.bleed(kFontSize);
    const GlyphSet wide = renderer.makeGlyphSet(kFontSize, 2);
    const GlyphSet narrow = renderer.makeGlyphSet(kFontSize, 2, full - 0.5);
    for (const QChar character : {QChar(u'8'), QChar(u':'), QChar(u'-')}) {
        const QImage& small = narrow.glyphs.at(character).image;
        const QImage cropped =
            wide.glyphs.at(character).image.copy(1, 1, small.width(), small.height());
        int largest = 0;
        for (int y = 0; y < small.height(); ++y) {
            for (int x = 0; x < small.width(); ++x) {
                const Pixel a = pixelAt(small, x, y);
                const Pixel b = pixelAt(cropped, x, y);
                largest = std::max({largest, std::abs(a.red - b.red), std::abs(a.green - b.green),
                                    std::abs(a.blue - b.blue), std::abs(a.alpha - b.alpha)});
            }
        }
        EXPECT_LE(largest, 2) << QString(character).toStdString();
    }
}

} // namespace
