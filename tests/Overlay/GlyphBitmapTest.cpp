/*
 * Checks a bitmap that is made from a size in points and a scale, painted through its own painter
 * and then handed over as an image. The tests cover the pixel size, the format and contents before
 * anything is drawn, and where drawing lands for each y direction. Drawing has to come before the
 * image is taken, because the bitmap is no longer valid afterwards.
 */
#include "Overlay/GlyphBitmap.h"

#include <QColorSpace>
#include <gtest/gtest.h>

TEST(GlyphBitmapTest, RoundsPixelsUpToAtLeastOne) {
    struct Case {
        QSizeF points;
        double scale;
        QSize pixels;
    };
    // Each side is points times scale, rounded up and then raised to at least 1: 10.2 × 2 = 20.4
    // gives 21, while 0 and −3 both give 1.
    const Case cases[] = {
        {QSizeF(5, 5), 1, QSize(5, 5)},
        {QSizeF(10.2, 3), 2, QSize(21, 6)},
        {QSizeF(2.5, 1.25), 2, QSize(5, 3)},
        {QSizeF(0.4, 0.1), 1, QSize(1, 1)},
        {QSizeF(0, 0), 2, QSize(1, 1)},
        {QSizeF(-3, 4), 1, QSize(1, 4)},
        {QSizeF(43.2 + 21.6, 10), 2, QSize(130, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.points.width() << " x " << c.points.height() << " @" << c.scale);
        EXPECT_EQ(GlyphBitmap::pixelSize(c.points, c.scale), c.pixels);
        GlyphBitmap bitmap(c.points, c.scale, GlyphBitmap::YAxis::up);
        ASSERT_TRUE(bitmap.isValid());
        EXPECT_EQ(bitmap.takeImage().size(), c.pixels);
    }
}

TEST(GlyphBitmapTest, StartsAsTransparentPremultipliedSRGB) {
    GlyphBitmap bitmap(QSizeF(4, 3), 2, GlyphBitmap::YAxis::down);
    EXPECT_TRUE(bitmap.painter().testRenderHint(QPainter::Antialiasing));
    const QImage image = bitmap.takeImage();
    EXPECT_FALSE(bitmap.isValid());
    EXPECT_EQ(image.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(image.colorSpace(), QColorSpace(QColorSpace::SRgb));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ASSERT_EQ(image.pixel(x, y), 0u) << x << "," << y;
        }
    }
}

TEST(GlyphBitmapTest, DrawsInPointsWithTheChosenYDirection) {
    // A unit square at the origin covers 2 × 2 pixels at scale 2: at the bottom-left with y up
    // (the fraction left by rounding the height up lies at the top), at the top-left with y down.
    struct Case {
        GlyphBitmap::YAxis axis;
        int firstRow;
    };
    const Case cases[] = {{GlyphBitmap::YAxis::up, 3}, {GlyphBitmap::YAxis::down, 0}};
    for (const Case& c : cases) {
        GlyphBitmap bitmap(QSizeF(3, 2.25), 2, c.axis);
        bitmap.painter().fillRect(QRectF(0, 0, 1, 1), Qt::red);
        const QImage image = bitmap.takeImage();
        ASSERT_EQ(image.size(), QSize(6, 5));
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // The height 2.25 × 2 = 4.5 rounds up to 5 rows. With y up the square fills rows 3
                // and 4, the last two; with y down it fills rows 0 and 1.
                const bool inside = x < 2 && y >= c.firstRow && y < c.firstRow + 2;
                EXPECT_EQ(image.pixelColor(x, y),
                          inside ? QColor(Qt::red) : QColor(Qt::transparent))
                    << x << "," << y << " axis " << static_cast<int>(c.axis);
            }
        }
    }
}
