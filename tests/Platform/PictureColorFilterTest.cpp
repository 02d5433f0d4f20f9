#include "Platform/PictureColorFilter.h"

#include <gtest/gtest.h>

namespace {

struct ColourCase {
    const char* name;
    PictureColorFilter::Controls controls;
    QRgb input;
    QRgb expected;
};

// Expected values, in 0…255 units, with luma L = 0.2125 R + 0.7154 G + 0.0721 B:
//  saturation 0 on pure red: L = 54.19 → grey 54.
//  saturation 2 on (200,100,50): L = 117.645, 2c − L = (282.4, 82.4, −17.6) → (255, 82, 0).
//  contrast 0.5 on (200,100,50): (c − 127.5)·0.5 + 127.5 = (163.75, 113.75, 88.75).
//  brightness −0.2 on white: 255 − 51 = 204.
//  brightness 0.1, contrast 1.5, saturation 0.5 on (200,100,50): the mix gives
//  (158.82, 108.82, 83.82), +25.5 gives (184.32, 134.32, 109.32), the contrast
//  (212.7, 137.7, 100.2).
const ColourCase kCases[] = {
    {"desaturated", {0.0, 1.0, 0.0}, qRgb(255, 0, 0), qRgb(54, 54, 54)},
    {"oversaturatedClamps", {0.0, 1.0, 2.0}, qRgb(200, 100, 50), qRgb(255, 82, 0)},
    {"lowContrast", {0.0, 0.5, 1.0}, qRgb(200, 100, 50), qRgb(164, 114, 89)},
    {"darker", {-0.2, 1.0, 1.0}, qRgb(255, 255, 255), qRgb(204, 204, 204)},
    {"allThree", {0.1, 1.5, 0.5}, qRgb(200, 100, 50), qRgb(213, 138, 100)},
    {"tinyBrightnessStillFilters", {0.02, 1.0, 1.0}, qRgb(10, 20, 30), qRgb(15, 25, 35)},
};

TEST(PictureColorFilter, MapsColoursAsTheControlsDefine) {
    for (const ColourCase& c : kCases) {
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(c.input);
        PictureColorFilter::apply(image, c.controls);
        EXPECT_EQ(image.size(), QSize(300, 200)) << c.name;
        // Every band of rows is filtered, the last one included.
        for (QPoint p : {QPoint(0, 0), QPoint(299, 199), QPoint(150, 100)}) {
            const QRgb out = image.pixel(p);
            EXPECT_NEAR(qRed(out), qRed(c.expected), 1) << c.name;
            EXPECT_NEAR(qGreen(out), qGreen(c.expected), 1) << c.name;
            EXPECT_NEAR(qBlue(out), qBlue(c.expected), 1) << c.name;
        }
    }
}

TEST(PictureColorFilter, IdentityLeavesTheImageUntouched) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(qRgb(12, 34, 56));
    const QImage shared = image; // the filter must not even detach
    PictureColorFilter::apply(image, PictureColorFilter::Controls{});
    EXPECT_EQ(image.constBits(), shared.constBits());
    EXPECT_EQ(image.pixel(5, 5), qRgb(12, 34, 56));
}

} // namespace
