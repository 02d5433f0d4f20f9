/*
 * Checks how a watermark text becomes lines, then measurements, then an image. A raster test
 * builds a key with keyFor, hands it to makeRaster together with a font or std::nullopt, and
 * compares the result with measured, which lays out the same text without padding. Sizes are in
 * points; a position in the image is in pixels, that is points times the key's backing scale.
 * Where the drawing itself matters, inkOf finds the rows and columns with ink, so no reference
 * images are needed.
 */
#include "Overlay/TextWatermarkRasterizer.h"

#include "Platform/SystemFontLookup.h"

#include <QColorSpace>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using Rasterizer = TextWatermarkRasterizer;
using Horizontal = OverlayPositions::Horizontal;

// Leaves outline, colours and alignment at the key's defaults; a test that needs others sets them
// on the returned key before it calls makeRaster.
TextWatermarkRasterKey keyFor(const QString& text, double fontSize, double scale = 1) {
    TextWatermarkRasterKey key;
    key.resolvedText = text;
    key.fontIdentity = QStringLiteral("system-default");
    key.fontSize = fontSize;
    key.backingScale = scale;
    return key;
}

// Uses std::nullopt for the font, as the makeRaster calls compared with it do, so the sizes can
// match exactly once the padding is added.
Rasterizer::Measurement measured(const QString& text, double fontSize) {
    return Rasterizer::measure(
        text, Rasterizer::drawingFont(std::nullopt, OverlayFontWeight::semibold, fontSize));
}

// Empty when the face cannot be found or loaded, so the caller must check before use. The face is
// loaded at 12, but drawingFont is given a size of its own.
std::optional<QRawFont> monoFont() {
    const auto face = SystemFontLookup::byPostScriptName(QStringLiteral("DejaVuSansMono"));
    return face ? SystemFontLookup::load(*face, 12) : std::nullopt;
}

// The columns and rows that hold any pixel with alpha, as (left, top, right, bottom), inclusive;
// rows limited to [top, bottom).
struct Ink {
    // -1 means that no pixel was found. The first hit sets all four together, which is why any()
    // can look at left alone.
    int left = -1;
    int top = -1;
    int right = -1;
    int bottom = -1;
    bool any() const { return left >= 0; }
};

// A negative endRow means the image's height. Rows are not clamped, so the caller must keep them
// inside the image. Results count from the top of the whole image even when the scan starts lower
// down.
Ink inkOf(const QImage& image, int firstRow = 0, int endRow = -1) {
    Ink ink;
    if (endRow < 0) {
        endRow = image.height();
    }
    for (int y = firstRow; y < endRow; ++y) {
        const auto* line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            // Alpha is the fourth byte of a pixel in RGBA8888, the format the backing scale test
            // requires of makeRaster; another layout would need another offset.
            if (line[4 * x + 3] == 0) {
                continue;
            }
            // A plain minimum would keep the start value of -1, so the first hit sets left
            // directly.
            ink.left = ink.left < 0 ? x : std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            // Rows are scanned downwards, so the first row with ink is the top and the latest one
            // is the bottom.
            ink.top = ink.top < 0 ? y : ink.top;
            ink.bottom = y;
        }
    }
    return ink;
}

} // namespace

TEST(TextWatermarkRasterizerTest, SplitsAtEveryLineBreakWithCarriageReturnLineFeedAsOne) {
    struct Case {
        QString text;
        QStringList lines;
    };
    // Breaks at the end are dropped, those at the start or in the middle leave empty lines, and
    // even an empty text gives one line. Order matters in a pair: CR LF is one break, LF CR is two
    // with an empty line between. A space is content, so the line that holds just a space stays.
    // The last case covers vertical tab, form feed, next line, line separator and paragraph
    // separator; each escape takes four hex digits, so the digit after it is text.
    const Case cases[] = {
        {"", {""}},
        {"\n\n", {""}},
        {"a", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\r\n", {"a"}},
        {"a\n\n", {"a"}},
        {"\na", {"", "a"}},
        {"a\n \n", {"a", " "}},
        {QStringLiteral("1\u000B2\u000C3\u00854\u20285\u20296"), {"1", "2", "3", "4", "5", "6"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rasterizer::lines(c.text), c.lines) << c.text.toStdString();
    }
}

TEST(TextWatermarkRasterizerTest, MeasuresLinesWithAGapOfAFifthOfTheFontSize) {
    const auto two = measured("Reel\nR1", 20);
    ASSERT_EQ(two.lines.size(), 2);
    // The font's own metrics at 20 points, read apart from the rasteriser.
    QRawFont font = QRawFont::fromFont(
        Rasterizer::drawingFont(std::nullopt, OverlayFontWeight::semibold, 20).layoutFont);
    // The raw font takes its size from the layout font, which need not be 20 pixels, so it is set
    // before any metric is read.
    font.setPixelSize(20);
    EXPECT_NEAR(two.ascent, font.ascent(), 0.02);
    EXPECT_NEAR(two.lineHeight, font.ascent() + font.descent(), 0.04);
    // The gap is 0.22 of the font size, 4.4 at 20 points, and lies between lines only; a single
    // line is exactly lineHeight tall.
    EXPECT_DOUBLE_EQ(two.height, 2 * two.lineHeight + 4.4);
    EXPECT_DOUBLE_EQ(two.width, std::max(two.lineWidths[0], two.lineWidths[1]));
    EXPECT_GT(two.lineWidths[0], two.lineWidths[1]);

    const auto one = measured("Reel", 20);
    EXPECT_DOUBLE_EQ(one.height, one.lineHeight);
    EXPECT_DOUBLE_EQ(one.lineWidths[0], two.lineWidths[0]);
    // Widths grow with the size.
    EXPECT_NEAR(measured("Reel", 40).width, 2 * one.width, 1e-9);

    // Line breaks at the end change nothing; one at the start keeps an empty first line.
    const auto trailing = measured("Reel\nR1\n\r\n", 20);
    EXPECT_EQ(trailing.lines, two.lines);
    EXPECT_DOUBLE_EQ(trailing.height, two.height);
    const auto leading = measured("\nReel", 20);
    EXPECT_EQ(leading.lineWidths, (QList<double>{0, one.width}));
    EXPECT_DOUBLE_EQ(leading.height, two.height);

    // An empty text measures as one empty line of zero width, not as an empty list.
    const auto empty = measured("", 20);
    EXPECT_EQ(empty.lines, QStringList{""});
    EXPECT_EQ(empty.width, 0);
}

TEST(TextWatermarkRasterizerTest, PadsByTheOutlineOrAFiftiethOfTheFontSize) {
    struct Case {
        bool hasOutline;
        double outlineWidth;
        double stroke;
        double padding;
    };
    // The stroke is twice outlineWidth percent of the font size: 5 at 20 points gives 2, and 1.5
    // gives 0.6. The padding is the stroke, but at least 1 at this size, so 0.6 still pads by 1.
    // Without hasOutline the width of 5 is ignored.
    const Case cases[] = {{false, 5, 0, 1}, {true, 5, 2, 2}, {true, 1.5, 0.6, 1}, {true, 0, 0, 1}};
    for (const Case& c : cases) {
        auto key = keyFor("Reel", 20, 2);
        key.hasOutline = c.hasOutline;
        key.outlineWidth = c.outlineWidth;
        EXPECT_DOUBLE_EQ(Rasterizer::strokeWidth(key), c.stroke);
        EXPECT_DOUBLE_EQ(Rasterizer::padding(key), c.padding);
        const auto raster = Rasterizer::makeRaster(key, std::nullopt);
        ASSERT_TRUE(raster);
        const auto m = measured("Reel", 20);
        // Padding counts on both sides. The key's scale of 2 has no part in this, because the size
        // is in points.
        EXPECT_DOUBLE_EQ(raster->size.width(), m.width + 2 * c.padding);
        EXPECT_DOUBLE_EQ(raster->size.height(), m.height + 2 * c.padding);
    }
}

TEST(TextWatermarkRasterizerTest, TheBackingScaleChangesPixelsButNotPoints) {
    const auto one = Rasterizer::makeRaster(keyFor("Reel R1", 21.6, 1), std::nullopt);
    const auto two = Rasterizer::makeRaster(keyFor("Reel R1", 21.6, 2), std::nullopt);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->size, two->size);
    for (const auto& [raster, scale] : {std::pair{*one, 1.0}, std::pair{*two, 2.0}}) {
        // The point size stays fractional and only the image is rounded up, so a partly covered
        // last pixel is kept: 100.3 points at scale 2 need 201 pixels.
        EXPECT_EQ(raster.image.size(),
                  QSize(static_cast<int>(std::ceil(raster.size.width() * scale)),
                        static_cast<int>(std::ceil(raster.size.height() * scale))));
        EXPECT_EQ(raster.image.format(), QImage::Format_RGBA8888_Premultiplied);
        EXPECT_EQ(raster.image.colorSpace(), QColorSpace(QColorSpace::SRgb));
    }
}

TEST(TextWatermarkRasterizerTest, FillsInTheColourAndStrokesTheOutlineAroundIt) {
    // A full block: its middle is all fill, and the outline shows just outside its edges.
    auto key = keyFor(QStringLiteral("\u2588"), 40, 2);
    key.color = RGBAColor{1, 0, 0, 1};
    key.outlineColor = RGBAColor{0, 0, 1, 1};
    const auto plain = Rasterizer::makeRaster(key, std::nullopt);
    key.hasOutline = true;
    key.outlineWidth = 5; // 4 points
    const auto outlined = Rasterizer::makeRaster(key, std::nullopt);
    ASSERT_TRUE(plain && outlined);

    const QImage& image = outlined->image;
    const QPoint middle(image.width() / 2, image.height() / 2);
    EXPECT_EQ(image.pixelColor(middle), QColor(255, 0, 0));
    EXPECT_EQ(plain->image.pixelColor(plain->image.width() / 2, plain->image.height() / 2),
              QColor(255, 0, 0));
    // One point (two pixels) left of the block's ink edge in the plain raster is outline.
    const Ink fill = inkOf(plain->image);
    // The wider padding moves the block right by (4 - 2) * 2 = 4 pixels. Going 2 pixels back out
    // from its new edge gives fill.left + 2, which lies in the outline.
    const double shift = (Rasterizer::padding(key) - 2) * 2; // the padding grew from 2 to 4
    const int outside = fill.left + static_cast<int>(shift) - 2;
    EXPECT_EQ(image.pixelColor(outside, middle.y()), QColor(0, 0, 255));
    // The same distance outside the edge is transparent without an outline, so the blue above
    // cannot come from the glyph. The plain padding of 2 points leaves 4 pixels, enough room for
    // this step to the left.
    EXPECT_EQ(plain->image.pixelColor(fill.left - 2, plain->image.height() / 2).alpha(), 0);
}

TEST(TextWatermarkRasterizerTest, DrawsTheFirstLineAtTheTopAndAnEmptyLineAsSpaceOnly) {
    const auto key = keyFor("\n.", 30, 1);
    const auto raster = Rasterizer::makeRaster(key, std::nullopt);
    ASSERT_TRUE(raster);
    const auto m = measured("\n.", 30);
    // At scale 1 points and pixels coincide. Rounding down keeps the band from reaching into the
    // second line, whose full stop has its ink far lower, near the baseline.
    const double p = Rasterizer::padding(key);
    // The first line's band, down to the second line's top, is empty.
    const int secondLineTop = static_cast<int>(std::floor(p + m.lineHeight + 0.22 * 30));
    EXPECT_FALSE(inkOf(raster->image, 0, secondLineTop).any());
    EXPECT_TRUE(inkOf(raster->image, secondLineTop).any());
}

TEST(TextWatermarkRasterizerTest, AlignsLinesOnTheWidestLine) {
    // The short line moves by the difference of the widths (trailing) or half of it (middle).
    const QString text = QStringLiteral("WWWWWW\n.");
    const auto m = measured(text, 20);
    const double scale = 2;
    // Splits the image below the first line and its gap, so the ink of each line can be found
    // apart from the other.
    const int firstLineEnd = static_cast<int>(
        (Rasterizer::padding(keyFor(text, 20)) + m.lineHeight + 0.22 * 20) * scale);
    std::map<Horizontal, int> left;
    for (const Horizontal alignment :
         {Horizontal::leading, Horizontal::middle, Horizontal::trailing}) {
        auto key = keyFor(text, 20, scale);
        key.alignment = alignment;
        const auto raster = Rasterizer::makeRaster(key, std::nullopt);
        ASSERT_TRUE(raster);
        EXPECT_DOUBLE_EQ(raster->size.width(), m.width + 2);
        left[alignment] = inkOf(raster->image, firstLineEnd).left;
        // The widest line itself never moves.
        EXPECT_EQ(inkOf(raster->image, 0, firstLineEnd).left,
                  inkOf(Rasterizer::makeRaster(keyFor(text, 20, scale), std::nullopt)->image, 0,
                        firstLineEnd)
                      .left);
    }
    // In pixels, since ink positions are. With widths of 120 and 6 points at scale 2, trailing
    // would move the full stop by 228 pixels and middle by 114. One pixel of tolerance covers ink
    // that starts at a fraction of a pixel.
    const double difference = (m.lineWidths[0] - m.lineWidths[1]) * scale;
    EXPECT_NEAR(left[Horizontal::trailing] - left[Horizontal::leading], difference, 1);
    EXPECT_NEAR(left[Horizontal::middle] - left[Horizontal::leading], difference / 2, 1);
}

TEST(TextWatermarkRasterizerTest, DrawsAndMeasuresCharactersTheFontLacksInAFallbackFont) {
    const auto mono = monoFont();
    ASSERT_TRUE(mono);
    // U+4DC0, a hexagram, is in DejaVu Sans but not in DejaVu Sans Mono.
    const QString hexagram = QStringLiteral("\u4DC0");
    // If the mono face had the character, no fallback would take place and the checks below would
    // prove nothing.
    ASSERT_FALSE(mono->supportsCharacter(hexagram.front()));
    const auto font = Rasterizer::drawingFont(mono, OverlayFontWeight::black, 30);
    EXPECT_EQ(font.layoutFont.family(), QStringLiteral("DejaVu Sans Mono"));
    const double a = Rasterizer::measure("a", font).width;
    EXPECT_GT(Rasterizer::measure(QStringLiteral("a\u4DC0"), font).width, a + 5);

    auto key = keyFor(hexagram, 30, 1);
    key.fontIdentity = QStringLiteral("system:DejaVuSansMono");
    const auto raster = Rasterizer::makeRaster(key, mono);
    ASSERT_TRUE(raster);
    EXPECT_TRUE(inkOf(raster->image).any());
}

// makeRaster answers with an empty optional rather than an empty image, whether the text or a font
// size of zero is the reason, so callers must test the result before they use it.
TEST(TextWatermarkRasterizerTest, GivesNothingForATextWithoutSize) {
    for (const QString& text : {QString(), QStringLiteral("\n\n"), QStringLiteral(" ")}) {
        EXPECT_FALSE(Rasterizer::makeRaster(keyFor(text, 1, 2), std::nullopt))
            << text.toStdString();
    }
    EXPECT_FALSE(Rasterizer::makeRaster(keyFor("Reel", 0, 2), std::nullopt));
}

TEST(TextWatermarkRasterizerTest, ShrinksTheFontUntilTheRasterFitsTheFrameBothWays) {
    const QSizeF frame(3840, 2160);
    // Fit mode's rule: the text's width spans the frame inside the margins, whatever its height.
    const double margin = 2160 * 2.6 / 100;
    // Widths are proportional to the font size, so the width at 100 gives the size at which the
    // full stop spans 3840 - 2 * 56.16 = 3727.68 points. At that size its line is far taller than
    // the frame.
    const double fitSize = (3840 - 2 * margin) * 100 / measured(".", 100).width;

    struct Case {
        QString text;
        double size;
        double scale;
    };
    // The long line in manual mode at the largest share of the height.
    const Case cases[] = {{".", fitSize, 2}, {QString(200, u'W'), 0.15 * 2160, 1}};
    // The full stop is limited by the frame's height and the row of 200 letters by its width, so
    // both directions are tried. The outline is set before fitting because its padding, a tenth of
    // the font size on each side, takes room too.
    for (const Case& c : cases) {
        auto key = keyFor(c.text, c.size, c.scale);
        key.hasOutline = true;
        key.outlineWidth = 5;
        const double fitting = Rasterizer::fontSizeFitting(key, std::nullopt, frame);
        EXPECT_LT(fitting, c.size);
        key.fontSize = fitting;
        const auto raster = Rasterizer::makeRaster(key, std::nullopt);
        ASSERT_TRUE(raster);
        EXPECT_LE(raster->size.width(), frame.width());
        EXPECT_LE(raster->size.height(), frame.height());
        // Rounding up to whole pixels must not push the image past the frame, 7680 by 4320 pixels
        // at scale 2.
        EXPECT_LE(raster->image.width(), 3840 * c.scale);
        EXPECT_LE(raster->image.height(), 2160 * c.scale);
        // As large as fits: one side touches the frame.
        EXPECT_GT(
            std::max(raster->size.width() / frame.width(), raster->size.height() / frame.height()),
            0.9999);
    }
    // What fits already keeps its size.
    const auto small = keyFor("Reel R1", 21.6, 2);
    // Compared exactly: a size that fits must come back unchanged, not as the nearby result of a
    // search.
    EXPECT_EQ(Rasterizer::fontSizeFitting(small, std::nullopt, QSizeF(1280, 720)), 21.6);
}
