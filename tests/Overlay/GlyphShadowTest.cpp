#include "Overlay/GlyphShadow.h"
#include "Overlay/GlyphBitmap.h"

#include <QPainterPath>
#include <gtest/gtest.h>

namespace {

struct Moments {
    double mass = 0;
    double meanX = 0;
    double varianceX = 0;
    double meanY = 0;
};

Moments momentsOf(const QImage& mask) {
    Moments m;
    double sumX = 0, sumXX = 0, sumY = 0;
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* line = mask.constScanLine(y);
        for (int x = 0; x < mask.width(); ++x) {
            m.mass += line[x];
            sumX += line[x] * double(x);
            sumXX += line[x] * double(x) * x;
            sumY += line[x] * double(y);
        }
    }
    m.meanX = sumX / m.mass;
    m.meanY = sumY / m.mass;
    m.varianceX = sumXX / m.mass - m.meanX * m.meanX;
    return m;
}

QImage squareMask(int size, int from, int width) {
    // One pixel more across than down, so that neither side is a whole number of SIMD lanes.
    QImage mask(size + 1, size, QImage::Format_Alpha8);
    mask.fill(0);
    for (int y = from; y < from + width; ++y) {
        for (int x = from; x < from + width; ++x) {
            mask.scanLine(y)[x] = 255;
        }
    }
    return mask;
}

} // namespace

TEST(GlyphShadowTest, BlurSpreadsCoverageLikeAGaussianWithoutLosingIt) {
    // A 20-pixel square has a variance of (20² − 1) / 12 along x; a Gaussian adds σ².
    const double squareVariance = (20.0 * 20.0 - 1.0) / 12.0;
    for (const double sigma : {1.0, 3.0, 8.0, 20.0}) {
        SCOPED_TRACE(sigma);
        const QImage mask = squareMask(262, 120, 20);
        const QImage result = GlyphShadow::blurred(mask, sigma);
        ASSERT_EQ(result.size(), mask.size());
        EXPECT_EQ(result.format(), QImage::Format_Alpha8);
        const Moments before = momentsOf(mask);
        const Moments after = momentsOf(result);
        EXPECT_NEAR(after.mass, before.mass, before.mass * 0.01);
        EXPECT_NEAR(after.meanX, before.meanX, 0.1);
        EXPECT_NEAR(after.meanY, before.meanY, 0.1);
        EXPECT_NEAR(after.varianceX, squareVariance + sigma * sigma,
                    (squareVariance + sigma * sigma) * 0.05);
        EXPECT_LT(result.constScanLine(129)[120], 255);
        EXPECT_GT(result.constScanLine(129)[119], 0);
        // The margin holds what the blur spreads: nothing reaches past it.
        const int reach = GlyphShadow::marginFor(sigma);
        EXPECT_GE(reach, sigma);
        EXPECT_EQ(result.constScanLine(129)[120 - reach - 1], 0);
        EXPECT_EQ(result.constScanLine(129)[139 + reach + 1], 0);
    }
}

TEST(GlyphShadowTest, NoBlurLeavesTheMaskAsItIs) {
    const QImage mask = squareMask(30, 10, 7);
    EXPECT_EQ(GlyphShadow::blurred(mask, 0), mask);
    // Other formats are read by their alpha.
    QImage argb(30, 30, QImage::Format_ARGB32_Premultiplied);
    argb.fill(Qt::transparent);
    argb.setPixelColor(4, 5, QColor(0, 0, 255, 200));
    const QImage converted = GlyphShadow::blurred(argb, 0);
    EXPECT_EQ(converted.format(), QImage::Format_Alpha8);
    EXPECT_EQ(converted.constScanLine(5)[4], 200);
}

TEST(GlyphShadowTest, FallsDownwardsByDevicePixelsWhateverTheTransform) {
    // A blue square at scale 2 with a sharp red shadow offset (0, −6): six pixels down, not
    // twelve, on a y-up and on a y-down bitmap alike; the shape covers its own shadow.
    for (const auto axis : {GlyphBitmap::YAxis::up, GlyphBitmap::YAxis::down}) {
        SCOPED_TRACE(static_cast<int>(axis));
        GlyphBitmap bitmap(QSizeF(20, 20), 2, axis);
        QPainterPath square;
        square.addRect(QRectF(5, 5, 5, 5));
        const QRect device =
            bitmap.painter().combinedTransform().mapRect(QRectF(5, 5, 5, 5)).toRect();
        ASSERT_EQ(device.size(), QSize(10, 10));
        const GlyphShadow shadow(RGBAColor{1, 0, 0, 1}, QPointF(0, -6), 0);
        shadow.fillPath(bitmap.painter(), square, QColor(Qt::blue));
        const QImage image = bitmap.takeImage();
        const int x = device.center().x();
        EXPECT_EQ(image.pixelColor(x, device.top() + 2), QColor(Qt::blue));
        EXPECT_EQ(image.pixelColor(x, device.bottom()), QColor(Qt::blue));
        EXPECT_EQ(image.pixelColor(x, device.bottom() + 1), QColor(Qt::red));
        EXPECT_EQ(image.pixelColor(x, device.bottom() + 6), QColor(Qt::red));
        EXPECT_EQ(image.pixelColor(x, device.bottom() + 7).alpha(), 0);
        EXPECT_EQ(image.pixelColor(x, device.top() - 1).alpha(), 0);
        // Sideways nothing.
        EXPECT_EQ(image.pixelColor(device.right() + 1, device.center().y()).alpha(), 0);
    }
}

TEST(GlyphShadowTest, IsCastByStrokesAndTintedByItsColour) {
    // A half-transparent green shadow of a two-pixel line, moved right by 4 and up by 3.
    GlyphBitmap bitmap(QSizeF(30, 30), 1, GlyphBitmap::YAxis::down);
    QPainterPath line;
    line.moveTo(5, 15);
    line.lineTo(15, 15);
    QPen pen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap);
    const GlyphShadow shadow(RGBAColor{0, 1, 0, 0.5}, QPointF(4, 3), 0);
    shadow.strokePath(bitmap.painter(), line, pen);
    const QImage image = bitmap.takeImage();
    EXPECT_EQ(image.pixelColor(10, 14), QColor(Qt::black));
    const QColor cast = image.pixelColor(17, 11);
    EXPECT_EQ(cast.red(), 0);
    EXPECT_EQ(cast.blue(), 0);
    EXPECT_NEAR(cast.alpha(), 128, 1);
    EXPECT_NEAR(cast.green(), 255, 2);
    EXPECT_EQ(image.pixelColor(17, 15).alpha(), 0);
}

TEST(GlyphShadowTest, SoftensItsEdgeByTheBlur) {
    // Blur 8 device pixels = σ 4: the shadow fades out over several pixels around its edge.
    GlyphBitmap bitmap(QSizeF(80, 80), 1, GlyphBitmap::YAxis::down);
    QPainterPath square;
    square.addRect(QRectF(20, 20, 20, 20));
    const GlyphShadow shadow(RGBAColor{0, 0, 0, 1}, QPointF(0, -10), 8);
    shadow.fillPath(bitmap.painter(), square, QColor(Qt::white));
    const QImage image = bitmap.takeImage();
    // The shadow's lower edge is at row 50: half covered there, fading below, gone past the blur's
    // reach.
    const int at = image.pixelColor(30, 50).alpha();
    EXPECT_NEAR(at, 128, 20);
    EXPECT_GT(image.pixelColor(30, 46).alpha(), at);
    EXPECT_LT(image.pixelColor(30, 54).alpha(), at);
    EXPECT_GT(image.pixelColor(30, 54).alpha(), 0);
    EXPECT_EQ(image.pixelColor(30, 50 + GlyphShadow::marginFor(4) + 1).alpha(), 0);
    EXPECT_EQ(image.pixelColor(30, 30), QColor(Qt::white));
}
