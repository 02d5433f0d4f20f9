#include "Overlay/Styles/NixieGlyphRenderer.h"

#include "Overlay/Styles/GlyphCellGeometry.h"
#include "Overlay/Styles/GlyphPixels.h"
#include "Overlay/TimecodeGlyphLayout.h"

#include <QImage>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>
#include <QRect>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// At font size 36 the cell is 1.24 × 36 = 44.64 pt high, one grid unit 44.64 / 180 = 0.248 pt.
constexpr double kNixieFontSize = 36;
constexpr double kNixieUnit = 0.248;
constexpr double kCellHeight = 44.64;

using namespace GlyphPixels;

// The pixel under a point of the design grid.
Pixel nixieGridPixel(const RenderedGlyph& glyph, double scale, double gridX, double gridY) {
    return GlyphPixels::gridPixel(glyph, scale, kNixieUnit, kCellHeight, gridX, gridY);
}

// A red wire without glow and with nothing around it.
NixieStyleSettings bareWire() {
    NixieStyleSettings settings;
    settings.dischargeColor = RGBAColor{1, 0, 0, 1};
    settings.glow = 0;
    settings.filamentThickness = 1;
    settings.showsCathodes = false;
    settings.showsMesh = false;
    settings.showsTubes = false;
    settings.showsDepth = false;
    return settings;
}

const Pixel kCore{255, 226, 189, 255};
const Pixel kRed{255, 0, 0, 255};
const Pixel kClear{0, 0, 0, 0};

TEST(NixieGlyphRendererTest, GeometryFollowsTheFontSizeFilamentAndGlow) {
    struct Case {
        double glow;
        double filament;
        std::optional<double> limit;
        double margin;
    };
    // The margin is the bleed u × (10 × filament + 27 × glow), lowered to a smaller limit.
    const Case cases[] = {
        {1, 1, std::nullopt, 9.176},
        {0, 1, std::nullopt, 2.48},
        {2, 1.8, std::nullopt, 17.856},
        {1, 1, 4.0, 4},
        {1, 1, 20.0, 9.176},
    };
    for (const Case& c : cases) {
        NixieStyleSettings settings = NixieStyleSettings::standard();
        settings.glow = c.glow;
        settings.filamentThickness = c.filament;
        const NixieGlyphRenderer renderer(settings);
        SCOPED_TRACE(testing::Message() << "glow " << c.glow << " filament " << c.filament
                                        << " limit " << c.limit.value_or(-1));
        EXPECT_NEAR(renderer.effectiveBleed(kNixieFontSize, c.limit), c.margin, 1e-9);
        const GlyphSet set = c.limit ? renderer.makeGlyphSet(kNixieFontSize, 2, *c.limit)
                                     : renderer.makeGlyphSet(kNixieFontSize, 2);
        // Digits and the dash sit in a 0.68 × 36 = 24.48 pt cell, the colon in 12.24 pt; every
        // advance adds 0.05 × 36 = 1.8 pt.
        expectCellGeometry(set, 24.48, 12.24, kCellHeight, 1.8, c.margin);
        EXPECT_NEAR(set.glyphs.at(QChar(u'0')).advance, 26.28, 1e-9);
        EXPECT_EQ(set.metrics, (GlyphLineMetrics{kCellHeight, 0}));
        EXPECT_FALSE(set.background.has_value());
        // "00:00:00:00": eight digits and three colons side by side, as high as the cell.
        const auto layout = TimecodeGlyphLayout::make(set, QStringLiteral("00:00:00:00"));
        ASSERT_TRUE(layout.has_value());
        EXPECT_NEAR(layout->contentSize.width(), 252.36, 1e-9);
        EXPECT_NEAR(layout->contentSize.height(), 44.64, 1e-9);
    }
    // A limit at or above the bleed changes nothing at all.
    const NixieGlyphRenderer renderer;
    EXPECT_EQ(renderer.makeGlyphSet(kNixieFontSize, 2, 10),
              renderer.makeGlyphSet(kNixieFontSize, 2));
}

TEST(NixieGlyphRendererTest, EachSwitchAddsItsLayerBehindTheLitWire) {
    struct Probe {
        const char* name;
        double gridX;
        double gridY;
    };
    // On the left flank of the cathodes of 0 and 6 (away from the wire of "1"); where two mesh
    // diagonals cross; inside the tube below the wire's end; above the tube (which starts at
    // y = −6) in the margin.
    const Probe probes[] = {
        {"cathode", 16, 80}, {"mesh", 6.5, 5.5}, {"tube", 50, 178}, {"above tube", 50, -8}};
    enum Expect { clear, drawn, either };
    struct Case {
        const char* name;
        bool cathodes, mesh, tubes;
        std::array<Expect, 4> expected;
    };
    // The mesh covers the whole cell, so where its lines fall on other probes is left open.
    const Case cases[] = {
        {"none", false, false, false, {clear, clear, clear, clear}},
        {"cathodes", true, false, false, {drawn, clear, clear, clear}},
        {"mesh", false, true, false, {either, drawn, either, clear}},
        {"tubes", false, false, true, {drawn, drawn, drawn, clear}},
    };
    constexpr double scale = 8;
    for (const Case& c : cases) {
        NixieStyleSettings settings = bareWire();
        settings.showsCathodes = c.cathodes;
        settings.showsMesh = c.mesh;
        settings.showsTubes = c.tubes;
        const RenderedGlyph one =
            NixieGlyphRenderer(settings).makeGlyphSet(kNixieFontSize, scale).glyphs.at(QChar(u'1'));
        SCOPED_TRACE(c.name);
        // The wire of "1" (x = 54) is drawn over everything, opaque: its 2.2-unit core and the
        // 6-unit discharge stroke beside it.
        EXPECT_EQ(nixieGridPixel(one, scale, 54, 90), kCore);
        EXPECT_EQ(nixieGridPixel(one, scale, 56.2, 90), kRed);
        for (size_t i = 0; i < std::size(probes); ++i) {
            const Pixel pixel = nixieGridPixel(one, scale, probes[i].gridX, probes[i].gridY);
            SCOPED_TRACE(probes[i].name);
            if (c.expected[i] == clear) {
                EXPECT_EQ(pixel, kClear);
            } else if (c.expected[i] == drawn) {
                EXPECT_GT(pixel.alpha, 0);
            }
        }
        // The faint layers in warm hues. Two cathodes at alpha 0.09 overlap on the probe:
        // 1 − 0.91² of full. The mesh's crossing lines are laid once: 0.16 × 0.55.
        if (c.cathodes) {
            const Pixel cathode = nixieGridPixel(one, scale, 16, 80);
            EXPECT_NEAR(cathode.alpha, 44, 3) << cathode;
            EXPECT_GT(cathode.red, cathode.green);
            EXPECT_GT(cathode.green, cathode.blue);
        }
        if (c.mesh) {
            const Pixel mesh = nixieGridPixel(one, scale, 6.5, 5.5);
            EXPECT_NEAR(mesh.alpha, 22, 3) << mesh;
        }
        if (c.tubes) {
            // 103 units from the gradient's centre, between its 0.55 and 0.78 stops.
            const Pixel glass = nixieGridPixel(one, scale, 50, 178);
            EXPECT_GT(glass.alpha, 140) << glass;
            EXPECT_LT(glass.alpha, 200) << glass;
        }
    }
}

// The bounds of what is drawn at least half opaque, in grid units from the cell's corner.
QRectF wireBounds(const RenderedGlyph& glyph, double scale) {
    int left = glyph.image.width();
    int right = -1;
    int top = glyph.image.height();
    int bottom = -1;
    for (int y = 0; y < glyph.image.height(); ++y) {
        for (int x = 0; x < glyph.image.width(); ++x) {
            if (pixelAt(glyph.image, x, y).alpha >= 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    const double originX = glyph.leadingOffset * scale;
    const double originY = (glyph.baselineOffset - kCellHeight) * scale;
    const double unitPixels = kNixieUnit * scale;
    return QRectF((left - originX) / unitPixels, (top - originY) / unitPixels,
                  (right + 1 - left) / unitPixels, (bottom + 1 - top) / unitPixels);
}

TEST(NixieGlyphRendererTest, DepthStacksLowDigitsLargerAndHigherThanHighOnes) {
    constexpr double scale = 16;
    NixieStyleSettings flat = bareWire();
    NixieStyleSettings deep = flat;
    deep.showsDepth = true;
    const GlyphSet flatSet = NixieGlyphRenderer(flat).makeGlyphSet(kNixieFontSize, scale);
    const GlyphSet deepSet = NixieGlyphRenderer(deep).makeGlyphSet(kNixieFontSize, scale);
    struct Case {
        char digit;
        double zoom;
        // How far the wire moves down, in grid units: z × 0.9 × (digit − 4.5).
        double drop;
    };
    const Case cases[] = {{'0', 1.027, 1.027 * -4.05}, {'9', 0.973, 0.973 * 4.05}};
    double centreShift[2] = {};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.digit);
        const QRectF before = wireBounds(flatSet.glyphs.at(QChar(c.digit)), scale);
        const QRectF after = wireBounds(deepSet.glyphs.at(QChar(c.digit)), scale);
        EXPECT_NEAR(after.width() / before.width(), c.zoom, 0.004);
        EXPECT_NEAR(after.height() / before.height(), c.zoom, 0.004);
        // About the cell's centre (50, 90): x = 50 + z (x − 50), y = 90 + z (y − 90) + drop.
        EXPECT_NEAR(after.center().x(), 50 + c.zoom * (before.center().x() - 50), 0.3);
        EXPECT_NEAR(after.center().y(), 90 + c.zoom * (before.center().y() - 90) + c.drop, 0.3);
        centreShift[i] = after.center().y() - before.center().y();
    }
    // 0's upright wire is centred on the cell, so its centre rises by the whole 4.16 units.
    EXPECT_NEAR(centreShift[0], -4.16, 0.3);
    // Stacked, 0 sits about 8.1 units higher than 9 relative to where each would stand.
    EXPECT_NEAR(centreShift[1] - centreShift[0], 8.1, 0.5);
}

TEST(NixieGlyphRendererTest, GlowZeroKeepsOnlyTheDischargeAndCoreStrokes) {
    constexpr double scale = 8;
    for (const double glow : {0.0, 1.0}) {
        NixieStyleSettings settings = bareWire();
        settings.glow = glow;
        const GlyphSet set = NixieGlyphRenderer(settings).makeGlyphSet(kNixieFontSize, scale);
        SCOPED_TRACE(testing::Message() << "glow " << glow);
        const RenderedGlyph& one = set.glyphs.at(QChar(u'1'));
        EXPECT_EQ(nixieGridPixel(one, scale, 54, 90), kCore);
        EXPECT_EQ(nixieGridPixel(one, scale, 56.2, 90), kRed);
        // Inside the 20-unit outer glow stroke, outside the 6-unit discharge stroke.
        const Pixel halo = nixieGridPixel(one, scale, 62, 90);
        // Dots of 3, 5.5 and 9 units (halo) on the colon; the dash is the same three strokes
        // 2.2, 6 and 11 units wide along the middle row.
        const RenderedGlyph& colon = set.glyphs.at(QChar(u':'));
        const double colonCentre = 12.24 / 2 / kNixieUnit;
        const RenderedGlyph& dash = set.glyphs.at(QChar(u'-'));
        EXPECT_EQ(nixieGridPixel(colon, scale, colonCentre, 0.31 * 180), kCore);
        EXPECT_EQ(nixieGridPixel(colon, scale, colonCentre + 4.2, 0.63 * 180), kRed);
        EXPECT_EQ(nixieGridPixel(dash, scale, 50, 90), kCore);
        EXPECT_EQ(nixieGridPixel(dash, scale, 50, 92.3), kRed);
        const Pixel colonHalo = nixieGridPixel(colon, scale, colonCentre + 7.5, 0.31 * 180);
        const Pixel dashHalo = nixieGridPixel(dash, scale, 50, 94.5);
        if (glow == 0) {
            EXPECT_EQ(halo, kClear);
            EXPECT_EQ(colonHalo, kClear);
            EXPECT_EQ(dashHalo, kClear);
        } else {
            // The outer glow stroke at 0.55 and its shadow: orange-red, no blue.
            EXPECT_GT(halo.alpha, 140) << halo;
            EXPECT_GT(colonHalo.alpha, 140) << colonHalo;
            EXPECT_GT(dashHalo.alpha, 140) << dashHalo;
            EXPECT_GT(halo.red, halo.green);
        }
    }
}

TEST(NixieGlyphRendererTest, ColonAndDashNeverGetTubeMeshOrCathodes) {
    NixieStyleSettings bare = NixieStyleSettings::standard();
    bare.showsCathodes = false;
    bare.showsMesh = false;
    bare.showsTubes = false;
    bare.showsDepth = false;
    const NixieStyleSettings full = NixieStyleSettings::standard();
    const GlyphSet plain = NixieGlyphRenderer(bare).makeGlyphSet(kNixieFontSize, 2);
    const GlyphSet dressed = NixieGlyphRenderer(full).makeGlyphSet(kNixieFontSize, 2);
    for (const QChar character : {QChar(u':'), QChar(u'-')}) {
        EXPECT_EQ(plain.glyphs.at(character), dressed.glyphs.at(character))
            << QString(character).toStdString();
    }
    EXPECT_NE(plain.glyphs.at(QChar(u'8')).image, dressed.glyphs.at(QChar(u'8')).image);
}

TEST(NixieGlyphRendererTest, DigitGlowIsInDevicePixelsWhileColonAndDashGlowGrowWithTheFont) {
    // Font size 84 at scale 1 and 42 at scale 2 give the same cells, margins and strokes in
    // pixels, so only blurs set in device pixels keep the images alike: the digits' 18 and 8 px
    // do, the dash's and colon's 18u px are 10.4 px at 84 and half that at 42.
    const NixieGlyphRenderer renderer;
    const GlyphSet large = renderer.makeGlyphSet(84, 1);
    const GlyphSet fine = renderer.makeGlyphSet(42, 2);
    struct Case {
        char character;
        bool alike;
    };
    for (const Case c : {Case{'8', true}, Case{'1', true}, Case{':', false}, Case{'-', false}}) {
        const QImage& a = large.glyphs.at(QChar(c.character)).image;
        const QImage& b = fine.glyphs.at(QChar(c.character)).image;
        ASSERT_EQ(a.size(), b.size()) << c.character;
        const int difference = largestDifference(a, b);
        if (c.alike) {
            EXPECT_LE(difference, 3) << c.character;
        } else {
            EXPECT_GT(difference, 8) << c.character;
        }
    }
}

TEST(NixieGlyphRendererTest, BleedLimitNarrowsTheMarginButNotTheDrawing) {
    // Lowering the margin by exactly half a point at scale 2 moves the cell by one whole pixel,
    // so the narrower image must equal the full one with one pixel cut from each side: glow,
    // tube and mesh are drawn as before and cut at the edge.
    const NixieGlyphRenderer renderer;
    const double full = renderer.bleed(kNixieFontSize);
    const GlyphSet wide = renderer.makeGlyphSet(kNixieFontSize, 2);
    const GlyphSet narrow = renderer.makeGlyphSet(kNixieFontSize, 2, full - 0.5);
    for (const QChar character : {QChar(u'8'), QChar(u':'), QChar(u'-')}) {
        const QImage& small = narrow.glyphs.at(character).image;
        const QImage cropped =
            wide.glyphs.at(character).image.copy(1, 1, small.width(), small.height());
        EXPECT_LE(largestDifference(small, cropped), 2) << QString(character).toStdString();
    }
}

TEST(NixieGlyphRendererTest, MeshIsTheCrossedDiagonalsOfEveryGridCell) {
    // Reference: each of the 18 × 9 cells of 13 × 11 units from the cell's corner gets both
    // diagonals, 0.9 units wide with flat ends, the whole laid once in the mesh colour (alpha
    // 0.16) at a further 0.55. Compared wherever the wire of "1" leaves the image clear.
    constexpr double scale = 3;
    NixieStyleSettings meshed = bareWire();
    meshed.showsMesh = true;
    const RenderedGlyph wire =
        NixieGlyphRenderer(bareWire()).makeGlyphSet(kNixieFontSize, scale).glyphs.at(QChar(u'1'));
    const RenderedGlyph glyph =
        NixieGlyphRenderer(meshed).makeGlyphSet(kNixieFontSize, scale).glyphs.at(QChar(u'1'));
    QPainterPath pieces;
    for (int row = 0; row < 18; ++row) {
        for (int column = 0; column < 9; ++column) {
            pieces.moveTo(13 * column, 11 * row);
            pieces.lineTo(13 * column + 13, 11 * row + 11);
            pieces.moveTo(13 * column + 13, 11 * row);
            pieces.lineTo(13 * column, 11 * row + 11);
        }
    }
    QPainterPath outline =
        QPainterPathStroker(QPen(QBrush(Qt::black), 0.9, Qt::SolidLine, Qt::FlatCap))
            .createStroke(pieces);
    outline.setFillRule(Qt::WindingFill);
    QImage reference(glyph.image.size(), QImage::Format_ARGB32_Premultiplied);
    reference.fill(0);
    {
        QPainter painter(&reference);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.scale(scale, scale);
        painter.translate(glyph.leadingOffset, glyph.baselineOffset - kCellHeight);
        painter.scale(kNixieUnit, kNixieUnit);
        painter.fillPath(outline, Qt::black);
    }
    int compared = 0;
    int covered = 0;
    int largest = 0;
    for (int y = 0; y < reference.height(); ++y) {
        for (int x = 0; x < reference.width(); ++x) {
            if (pixelAt(wire.image, x, y).alpha != 0) {
                continue;
            }
            const int coverage = qAlpha(reference.pixel(x, y));
            const int expected = static_cast<int>(std::lround(coverage * 0.16 * 0.55));
            largest = std::max(largest, std::abs(pixelAt(glyph.image, x, y).alpha - expected));
            ++compared;
            covered += coverage > 0 ? 1 : 0;
        }
    }
    EXPECT_GT(compared, reference.width() * reference.height() / 2);
    EXPECT_GT(covered, compared / 10);
    EXPECT_LE(largest, 2);
}

} // namespace
