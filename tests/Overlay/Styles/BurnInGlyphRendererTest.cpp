/*
 * Checks the glyphs of the burn-in style, from the numbers behind the glow to the finished pixels.
 * The settings and the font size give five glow layers and a margin called the bleed; makeGlyphSet
 * draws the characters with that margin around their cells and gives the digits a common advance.
 * The first tests compare the layer values and advances directly. The later ones render real
 * glyphs and compare sizes, colours and blur with values worked out from the same font, so the
 * expectations follow whichever font is installed.
 */
#include "Overlay/Styles/BurnInGlyphRenderer.h"
#include "support/TestFonts.h"

#include <QColorSpace>
#include <QPainterPath>
#include <QRawFont>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

BurnInGlyphRenderer renderer(double intensity, double warmth = 1,
                             BurnInWeight weight = BurnInWeight::light) {
    return BurnInGlyphRenderer(BurnInStyleSettings{weight, intensity, warmth});
}

// The font's own advance of a character, as the renderer reads it.
RenderedGlyph glyph(double advance, double leadingOffset) {
    QImage image(4, 4, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    return RenderedGlyph{image, QSizeF(4, 4), advance, leadingOffset, 3};
}

// Adds up one channel over the whole image. It steps four bytes per pixel, so the image must be
// RGBA8888, with 0 for red up to 3 for alpha. Rows are fetched one by one because they may be
// padded.
int64_t channelSum(const QImage& image, int channel) {
    int64_t sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            sum += line[4 * x + channel];
        }
    }
    return sum;
}

TEST(BurnInGlyphRendererTest, BleedAndGlowFollowTheIntensity) {
    struct Case {
        double intensity;
        double bleed;
        std::array<double, 5> blurs;
        std::array<double, 5> alphas;
    };
    // fs 36: k = 0.36; blurs 2 × (58, 30, 15, 7, 2) × k × intensity, alphas clamped at 1.
    const Case cases[] = {
        {1, 20.88, {41.76, 21.6, 10.8, 5.04, 1.44}, {0.38, 0.6, 0.85, 0.95, 0.95}},
        {0.5, 10.44, {20.88, 10.8, 5.4, 2.52, 0.72}, {0.19, 0.3, 0.425, 0.475, 0.95}},
        {1.6, 33.408, {66.816, 34.56, 17.28, 8.064, 2.304}, {0.608, 0.96, 1, 1, 0.95}},
        {0.3, 6.264, {12.528, 6.48, 3.24, 1.512, 0.432}, {0.114, 0.18, 0.255, 0.285, 0.95}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intensity);
        const BurnInGlyphRenderer style = renderer(c.intensity);
        EXPECT_NEAR(style.bleed(36), c.bleed, 1e-9);
        const auto layers = style.glowLayers(36);
        for (size_t i = 0; i < layers.size(); ++i) {
            EXPECT_NEAR(layers[i].blur, c.blurs[i], 1e-9) << "layer " << i + 1;
            EXPECT_NEAR(layers[i].color.alpha, c.alphas[i], 1e-9) << "layer " << i + 1;
            EXPECT_EQ(layers[i].color.red, 1);
        }
    }
}

TEST(BurnInGlyphRendererTest, WarmthMovesTheOuterRingsTowardsRed) {
    struct Case {
        double warmth;
        // The digit in each name is the ring, counted from 1, and the values are on a scale of 0
        // to 255.
        double green1, green2, blue3;
    };
    // Each unit of warmth takes 40 from the first two greens and 60 from the third blue: at 1.5
    // that is 150 − 60 = 90 and 130 − 90 = 40. At 4 the first green would be −10 and becomes 0.
    // The other components, and the last two rings, do not move.
    const Case cases[] = {
        {0, 150, 180, 130},
        {1, 110, 140, 70},
        {1.5, 90, 120, 40},
        {4, 0, 20, 0}, // beyond the range the components clamp at 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warmth);
        const auto layers = renderer(1, c.warmth).glowLayers(36);
        EXPECT_NEAR(layers[0].color.green, c.green1 / 255, 1e-12);
        EXPECT_NEAR(layers[0].color.blue, 20.0 / 255, 1e-12);
        EXPECT_NEAR(layers[1].color.green, c.green2 / 255, 1e-12);
        EXPECT_NEAR(layers[1].color.blue, 50.0 / 255, 1e-12);
        EXPECT_NEAR(layers[2].color.green, 214.0 / 255, 1e-12);
        EXPECT_NEAR(layers[2].color.blue, c.blue3 / 255, 1e-12);
        EXPECT_EQ(layers[3].color, (RGBAColor{1, 246.0 / 255, 214.0 / 255, 0.95}));
        EXPECT_EQ(layers[4].color, (RGBAColor{1, 1, 1, 0.95}));
    }
}

// A narrow digit takes the widest digit's advance, and half the difference goes in front of it.
// For "1" that is (21 − 12) / 2 = 4.5, so its offset moves from 5 to 9.5. Separators keep their
// values, and the images are not redrawn.
TEST(BurnInGlyphRendererTest, TabularDigitsCentreNarrowDigitsInTheWidestAdvance) {
    std::map<QChar, RenderedGlyph> glyphs{{u'0', glyph(20, 5)},
                                          {u'1', glyph(12, 5)},
                                          {u'4', glyph(21, 5)},
                                          {u':', glyph(8, 5)},
                                          {u'-', glyph(9, 5)}};
    const auto forced = BurnInGlyphRenderer::forceTabularDigits(glyphs);
    ASSERT_EQ(forced.size(), glyphs.size());
    // The widest present digit is "4"; the missing ones do not count.
    EXPECT_EQ(forced.at(u'0'), glyph(21, 5.5));
    EXPECT_EQ(forced.at(u'1'), glyph(21, 9.5));
    EXPECT_EQ(forced.at(u'4'), glyph(21, 5));
    EXPECT_EQ(forced.at(u':'), glyph(8, 5));
    EXPECT_EQ(forced.at(u'-'), glyph(9, 5));
    EXPECT_EQ(forced.at(u'1').image, glyphs.at(u'1').image);

    // Without any digit nothing changes.
    const std::map<QChar, RenderedGlyph> separators{{u':', glyph(8, 5)}, {u'-', glyph(30, 5)}};
    EXPECT_EQ(BurnInGlyphRenderer::forceTabularDigits(separators), separators);
}

TEST(BurnInGlyphRendererTest, GlyphsCarryTheGlowMarginAroundTheirCell) {
    const BurnInGlyphRenderer style = renderer(1);
    const QRawFont font = BurnInGlyphRenderer::font(36, style.settings.weight);
    ASSERT_TRUE(font.isValid());
    const double ascent = font.ascent();
    const double descent = font.descent();

    const GlyphSet set = style.makeGlyphSet(36, 2);
    ASSERT_EQ(set.glyphs.size(), 12u);
    EXPECT_FALSE(set.background.has_value());
    EXPECT_EQ(set.metrics, (GlyphLineMetrics{ascent, descent}));

    // The common advance is worked out here from the font over all ten digits, with the same 1.44
    // that is added to each cell at this size.
    double widestCell = 0;
    for (QChar digit = u'0'; digit <= QChar(u'9'); digit = QChar(digit.unicode() + 1)) {
        widestCell = std::max(widestCell, fontAdvance(font, digit) + 1.44);
    }
    int64_t bytes = 0;
    for (const auto& [character, glyph] : set.glyphs) {
        SCOPED_TRACE(QString(character).toStdString());
        const double cell = fontAdvance(font, character) + 1.44;
        const bool digit = character.isDigit();
        // The image is sized by the character's own cell plus 20.88 on both sides, even for a
        // digit whose advance was widened. Neighbouring images therefore overlap by their glow
        // when they are placed by advance.
        EXPECT_NEAR(glyph.size.width(), cell + 41.76, 1e-9);
        EXPECT_NEAR(glyph.size.height(), ascent + descent + 41.76, 1e-9);
        // The pixel size is rounded up at scale 2, while the logical size stays fractional. The
        // image can thus be a fraction of a pixel larger than size times scale.
        EXPECT_EQ(glyph.image.width(), static_cast<int>(std::ceil((cell + 41.76) * 2)));
        EXPECT_EQ(glyph.image.height(),
                  static_cast<int>(std::ceil((ascent + descent + 41.76) * 2)));
        EXPECT_NEAR(glyph.advance, digit ? widestCell : cell, 1e-9);
        // The offset leads from the image's left edge to the start of the advance, so a narrow
        // digit adds half its spare width to the margin.
        EXPECT_NEAR(glyph.leadingOffset, digit ? 20.88 + (widestCell - cell) / 2 : 20.88, 1e-9);
        EXPECT_NEAR(glyph.baselineOffset, ascent + 20.88, 1e-9);
        EXPECT_EQ(glyph.image.format(), QImage::Format_RGBA8888_Premultiplied);
        EXPECT_EQ(glyph.image.colorSpace(), QColorSpace(QColorSpace::SRgb));
        // The cost counts whole rows including any padding, as they lie in memory.
        bytes += static_cast<int64_t>(glyph.image.bytesPerLine()) * glyph.image.height();
    }
    EXPECT_EQ(set.byteCost(), bytes);
}

TEST(BurnInGlyphRendererTest, TheCoreIsOpaqueWhiteInsideAnAmberGlow) {
    // Bold at fs 72 gives a stem many pixels wide; the margin is 41.76.
    const BurnInGlyphRenderer style = renderer(1, 1, BurnInWeight::bold);
    const QRawFont font = BurnInGlyphRenderer::font(72, style.settings.weight);
    const GlyphSet set = style.makeGlyphSet(72, 1);
    const RenderedGlyph& one = set.glyphs.at(u'1');
    const QImage& image = one.image;

    // The outline in image pixels (scale 1, y down): the pen sits at the margin from the
    // left edge, and the baseline is measured from the bottom edge, the rounding lying at the top.
    const auto indexes = font.glyphIndexesForString(QStringLiteral("1"));
    QPainterPath outline =
        QTransform::fromTranslate(41.76, one.baselineOffset + (image.height() - one.size.height()))
            .map(font.pathForGlyph(indexes.front()));
    // With the winding rule, contours that overlap in the same direction stay filled instead of
    // cutting holes into each other.
    outline.setFillRule(Qt::WindingFill);

    int inside = 0;
    int glow = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRectF pixel(x, y, 1, 1);
            const uchar* p = image.constScanLine(y) + 4 * x;
            // The whole pixel has to lie within the outline. Pixels crossed by the edge are only
            // partly covered and go to the other branch, where just the order of the channels is
            // checked.
            if (outline.contains(pixel)) {
                ++inside;
                EXPECT_EQ(p[0], 255);
                EXPECT_EQ(p[1], 255);
                EXPECT_EQ(p[2], 255);
                EXPECT_EQ(p[3], 255);
            } else if (p[3] > 0) {
                ++glow;
                // Every ring is red ≥ green ≥ blue, so is what they add up to.
                EXPECT_GE(p[0] + 1, p[1]);
                EXPECT_GE(p[1] + 1, p[2]);
                EXPECT_GE(p[3] + 1, p[0]);
            }
        }
    }
    // These counts keep the test from passing on an empty image, where the loop would have checked
    // nothing.
    EXPECT_GT(inside, 100);
    EXPECT_GT(glow, inside);
}

TEST(BurnInGlyphRendererTest, EachRingIsAGaussianShadowInDevicePixels) {
    // The hyphen is a plain bar, whose blurred coverage is a product of two error functions; the
    // rings then add up by source-over, each at its alpha squared (a fill at that alpha casting a
    // shadow of that alpha). The blurs are device pixels at either scale.
    const BurnInGlyphRenderer style = renderer(1, 1, BurnInWeight::bold);
    const QRawFont font = BurnInGlyphRenderer::font(36, style.settings.weight);
    const auto indexes = font.glyphIndexesForString(QStringLiteral("-"));
    const QPainterPath bar = font.pathForGlyph(indexes.front());
    const QRectF bounds = bar.boundingRect();
    // A plain rectangle has five path elements: one move and four lines back to the start. The
    // formula below holds only for such a shape, so other fonts skip the test.
    if (bar.simplified().elementCount() != 5 || bounds.height() < 2) {
        GTEST_SKIP() << "the hyphen of this font is not a plain bar";
    }
    const auto layers = style.glowLayers(36);
    // The cumulative normal distribution. The difference of two values gives the share of a
    // blurred edge pair that reaches a point.
    const auto phi = [](double t) { return 0.5 * std::erfc(-t / std::sqrt(2.0)); };
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const RenderedGlyph hyphen = style.makeGlyphSet(36, scale).glyphs.at(u'-');
        const QImage& image = hyphen.image;
        // The bar in image pixels: the pen at the margin, the baseline margin + descent above
        // the bottom edge.
        const double baseline = image.height() - (font.descent() + 20.88) * scale;
        const double left = (20.88 + bounds.left()) * scale;
        const double right = (20.88 + bounds.right()) * scale;
        const double top = baseline + bounds.top() * scale;
        const double bottom = baseline + bounds.bottom() * scale;
        const int column = static_cast<int>((left + right) / 2);
        int probes = 0;
        for (int distance : {3, 6, 10, 15, 20, 30, 40}) {
            // Probes lie straight above the middle of the bar, counted from its top edge and at
            // least three pixels away, so that they measure the glow and not the bar.
            const int row = static_cast<int>(std::floor(top)) - distance;
            if (row < 0) {
                continue;
            }
            // Coverage is evaluated at the centre of the pixel, hence the half.
            const double x = column + 0.5;
            const double y = row + 0.5;
            // The transparency left so far. Source-over multiplies what each ring lets through, so
            // the order of the rings does not matter for alpha. The first ring, at alpha 0.38,
            // hides at most 0.38² = 0.1444.
            double clear = 1;
            for (const auto& layer : layers) {
                // The blur is twice the standard deviation. It is not multiplied by the scale,
                // although the bar's edges above are.
                const double sigma = layer.blur / 2;
                const double coverage = (phi((right - x) / sigma) - phi((left - x) / sigma)) *
                                        (phi((bottom - y) / sigma) - phi((top - y) / sigma));
                clear *= 1 - layer.color.alpha * layer.color.alpha * coverage;
            }
            SCOPED_TRACE(distance);
            EXPECT_NEAR(image.pixelColor(column, row).alphaF(), 1 - clear, 0.015);
            ++probes;
        }
        // Rows above the image are skipped, so a minimum number of probes makes sure that enough
        // of the curve was compared.
        EXPECT_GE(probes, 5);
    }
}

// Warmth changes only green and blue. Red and alpha must add up to exactly the same sums, which
// shows that the shape and strength of the glow did not move.
TEST(BurnInGlyphRendererTest, AWarmerGlowHasLessGreenAndBlue) {
    const RenderedGlyph cool = renderer(1, 0).makeGlyphSet(36, 1).glyphs.at(u'8');
    const RenderedGlyph warm = renderer(1, 1.5).makeGlyphSet(36, 1).glyphs.at(u'8');
    ASSERT_EQ(cool.image.size(), warm.image.size());
    EXPECT_EQ(channelSum(warm.image, 0), channelSum(cool.image, 0));
    EXPECT_LT(channelSum(warm.image, 1), channelSum(cool.image, 1));
    EXPECT_LT(channelSum(warm.image, 2), channelSum(cool.image, 2));
    EXPECT_EQ(channelSum(warm.image, 3), channelSum(cool.image, 3));
}

TEST(BurnInGlyphRendererTest, ALimitCutsTheMarginButNotTheWidestGlow) {
    const BurnInGlyphRenderer style = renderer(1);
    const GlyphSet full = style.makeGlyphSet(36, 1);
    struct Case {
        double limit;
        double margin;
    };
    // 10.88 cuts an exact 10 pixels off each side at scale 1.
    const Case cases[] = {{10.88, 10.88}, {20.88, 20.88}, {30, 20.88}, {-3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        const GlyphSet limited = style.makeGlyphSet(36, 1, c.limit);
        ASSERT_EQ(limited.glyphs.size(), full.glyphs.size());
        EXPECT_EQ(limited.metrics, full.metrics);
        for (const auto& [character, glyph] : limited.glyphs) {
            const RenderedGlyph& unlimited = full.glyphs.at(character);
            // What each side loses. The width and height shrink by twice this and the offsets by
            // once, while the advance stays, so a limit does not change the spacing of a line.
            const double cut = 20.88 - c.margin;
            EXPECT_NEAR(glyph.size.width(), unlimited.size.width() - 2 * cut, 1e-9);
            EXPECT_NEAR(glyph.size.height(), unlimited.size.height() - 2 * cut, 1e-9);
            EXPECT_NEAR(glyph.leadingOffset, unlimited.leadingOffset - cut, 1e-9);
            EXPECT_NEAR(glyph.baselineOffset, unlimited.baselineOffset - cut, 1e-9);
            EXPECT_EQ(glyph.advance, unlimited.advance);
        }
    }

    // The cut image is the middle of the full one: the widest ring keeps its full blur.
    const QImage cut = style.makeGlyphSet(36, 1, 10.88).glyphs.at(u'0').image;
    const QImage whole = full.glyphs.at(u'0').image;
    // Ten pixels are gone from either side, which makes 20 in each direction.
    ASSERT_EQ(cut.width(), whole.width() - 20);
    ASSERT_EQ(cut.height(), whole.height() - 20);
    int worst = 0;
    for (int y = 0; y < cut.height(); ++y) {
        const uchar* a = cut.constScanLine(y);
        // Starts ten rows down and ten pixels of four bytes in, so that both pointers name the
        // same place in the glyph.
        const uchar* b = whole.constScanLine(y + 10) + 4 * 10;
        for (int i = 0; i < 4 * cut.width(); ++i) {
            worst = std::max(worst, std::abs(a[i] - b[i]));
        }
    }
    EXPECT_LE(worst, 2);
    // While the full glow does reach the cut edge.
    EXPECT_GT(cut.pixelColor(0, cut.height() / 2).alpha(), 0);
}

// The loop relies on allCases running from light to heavy. Neighbouring weights may share a face
// when the font has no separate one, so equality is accepted there; ultra light, regular and bold
// must really differ.
TEST(BurnInGlyphRendererTest, HeavierWeightsPickHeavierFaces) {
    int previous = 0;
    for (const BurnInWeight weight : BurnInWeights::allCases) {
        const QRawFont font = BurnInGlyphRenderer::font(36, weight);
        ASSERT_TRUE(font.isValid());
        EXPECT_GE(font.weight(), previous);
        previous = font.weight();
        const GlyphSet set = renderer(1, 1, weight).makeGlyphSet(36, 1);
        // The metrics come from the face of the chosen weight, without the glow margin.
        EXPECT_EQ(set.metrics, (GlyphLineMetrics{font.ascent(), font.descent()}));
    }
    EXPECT_LT(BurnInGlyphRenderer::font(36, BurnInWeight::ultraLight).weight(),
              BurnInGlyphRenderer::font(36, BurnInWeight::regular).weight());
    EXPECT_LT(BurnInGlyphRenderer::font(36, BurnInWeight::regular).weight(),
              BurnInGlyphRenderer::font(36, BurnInWeight::bold).weight());
}

} // namespace
