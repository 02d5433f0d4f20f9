/*
 * Checks the two steps that turn a loaded watermark into a bitmap for drawing: cropping to a
 * rectangle, then scaling to a target size given in points and multiplied by a pixel scale. Crops
 * are rounded outwards so no content is cut off, while target sizes are rounded to the nearest
 * pixel and kept at one or more. Requests that are empty, too small or too large give no result.
 */
#include "Overlay/WatermarkRasterizer.h"

#include "Overlay/WatermarkImageLoader.h"
#include "support/TestImages.h"

#include <QColorSpace>
#include <gtest/gtest.h>

namespace {

// The function returns a value, so it cannot use an ASSERT macro. If loading fails, an empty image
// is returned and the trimRect check in the caller stops that case.
LoadedWatermarkImage loadedLogo() {
    // A red 40 × 10 bar on white in a 100 × 100 canvas.
    const auto loaded = WatermarkImageLoader::load(
        TestImages::encoded(TestImages::logoOn({100, 100}, Qt::white, {30, 45, 40, 10}, Qt::red),
                            "png"),
        QStringLiteral("png"));
    EXPECT_TRUE(loaded.has_value());
    return loaded.value_or(LoadedWatermarkImage{});
}

TEST(WatermarkRasterizerTest, CropsToTheImageRoundedOutwards) {
    QImage image(100, 100, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::blue);
    const auto whole = WatermarkRasterizer::crop(image, QRectF(-10, -10, 1000, 1000));
    ASSERT_TRUE(whole.has_value());
    // QImage shares its pixels between copies until one is changed. constBits reads the address
    // without detaching, so equal pointers mean that no pixels were copied.
    EXPECT_EQ(whole->constBits(), image.constBits()) << "the image itself, not a copy";
    // A rectangle that misses the image and one with no width both give no result, not an empty
    // image.
    EXPECT_EQ(WatermarkRasterizer::crop(image, QRectF(200, 0, 10, 10)), std::nullopt);
    EXPECT_EQ(WatermarkRasterizer::crop(image, QRectF(10, 10, 0, 5)), std::nullopt);
    // Across it runs from 10.5 to 15.6, which widens to 10 and 16; down it runs from 20.2 to 24.1,
    // which widens to 20 and 25.
    const auto part = WatermarkRasterizer::crop(image, QRectF(10.5, 20.2, 5.1, 3.9));
    ASSERT_TRUE(part.has_value());
    EXPECT_EQ(part->size(), QSize(6, 5)); // 10 … 16 and 20 … 25
}

TEST(WatermarkRasterizerTest, ScalesTheTrimmedImageToTheTargetInPixels) {
    const LoadedWatermarkImage logo = loadedLogo();
    ASSERT_EQ(logo.trimRect, QRectF(30, 45, 40, 10));

    // At scale 2 a side of 0.5 would still give one pixel, so the refusal depends on the size
    // before scaling. A side of 0.75 is accepted further down.
    EXPECT_FALSE(WatermarkRasterizer::makeRaster(logo, true, {0.5, 100}, 2).has_value());
    EXPECT_FALSE(WatermarkRasterizer::makeRaster(logo, true, {100, 0.5}, 2).has_value());
    const auto raster = WatermarkRasterizer::makeRaster(logo, true, {100.2, 50.5}, 2);
    ASSERT_TRUE(raster.has_value());
    EXPECT_EQ(raster->image.size(), QSize(200, 101)); // 200.4 → 200, 101.0 → 101
    // The raster keeps the requested size unrounded beside the bitmap, so drawing can use 100.2
    // although the bitmap has 200 pixels and not 200.4.
    EXPECT_EQ(raster->size, QSizeF(100.2, 50.5));
    EXPECT_EQ(raster->image.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(raster->image.colorSpace(), QColorSpace(QColorSpace::SRgb));
    // Trimmed: the red bar fills the whole bitmap.
    for (const QPoint point : {QPoint(0, 0), QPoint(100, 50), QPoint(199, 100)}) {
        EXPECT_EQ(raster->image.pixelColor(point), QColor(Qt::red)) << point.x();
    }
    // Untrimmed: the white canvas shows at the corners, the bar in the middle.
    const auto untrimmed = WatermarkRasterizer::makeRaster(logo, false, {50, 50}, 1);
    ASSERT_TRUE(untrimmed.has_value());
    EXPECT_EQ(untrimmed->image.size(), QSize(50, 50));
    EXPECT_EQ(untrimmed->image.pixelColor(1, 1), QColor(Qt::white));
    EXPECT_EQ(untrimmed->image.pixelColor(25, 25), QColor(Qt::red));

    // 0.75 * 0.5 is 0.375, which would round to 0, so each side is raised to one pixel.
    EXPECT_EQ(WatermarkRasterizer::makeRaster(logo, true, {0.75, 0.75}, 0.5)->image.size(),
              QSize(1, 1));
    // A bitmap beyond the decode bounds is refused rather than allocated.
    EXPECT_FALSE(WatermarkRasterizer::makeRaster(logo, true, {4000, 1'000'000}, 2).has_value());
}

} // namespace
