/*
 * Checks how watermark bytes become a loaded image with a content rectangle, background flags and
 * an identity. The extension is checked for admission and the content is then decoded, after which
 * the pixels are analysed: any transparency means the bounds come from alpha, otherwise the four
 * corners decide whether there is a uniform background to trim. Images with nothing to show are
 * errors, not empty results. The later cases call the analysis and raw pixel helpers directly, to
 * reach inputs that a PNG round trip would not produce.
 */
#include "Overlay/WatermarkImageLoader.h"

#include "support/TestImages.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

using Error = WatermarkImageError;

// The format stores colour without multiplying it by alpha, so a pixel with alpha 1 or 254 keeps
// the exact components a case gives it.
QImage filled(QSize size, QColor color) {
    QImage image(size, QImage::Format_RGBA8888);
    image.fill(color);
    return image;
}

// PNG is lossless, so the one-step colour and alpha differences in the cases below survive
// encoding and reach the analysis intact.
std::expected<LoadedWatermarkImage, WatermarkImageError> loadPng(const QImage& image) {
    return WatermarkImageLoader::load(TestImages::encoded(image, "png"), QStringLiteral("png"));
}

TEST(WatermarkImageLoaderTest, AcceptsByExtensionAndSpeaksBothLanguages) {
    const QByteArray png =
        TestImages::encoded(TestImages::logoOn({8, 8}, Qt::white, {2, 2, 3, 3}, Qt::black), "png");
    for (const char* extension : {"png", "PNG", "Jpeg", "tif", "TIFF", "heic", "heif"}) {
        EXPECT_TRUE(WatermarkImageLoader::isSupportedExtension(QString::fromLatin1(extension)))
            << extension;
    }
    // The content decides the decoder; the extension only admits the file.
    EXPECT_TRUE(WatermarkImageLoader::load(png, QStringLiteral("PNG")).has_value());
    EXPECT_TRUE(WatermarkImageLoader::load(png, QStringLiteral("heic")).has_value());

    // The bytes are a valid PNG, so the refusal can come only from the extension.
    const auto gif = WatermarkImageLoader::load(png, QStringLiteral("gif"));
    ASSERT_FALSE(gif.has_value());
    EXPECT_EQ(gif.error(), Error::unsupportedFormat(QStringLiteral("gif")));
    // The error keeps the extension as it was given and compares it with case. Upper-casing
    // happens only when the message is built, which is why gif appears there as GIF.
    EXPECT_NE(gif.error(), Error::unsupportedFormat(QStringLiteral("GIF")));
    EXPECT_EQ(gif.error().englishMessage(), "GIF is not supported. Use PNG, JPEG or TIFF");
    EXPECT_EQ(gif.error().russianMessage(),
              "GIF не поддерживается. Используйте PNG, JPEG или TIFF");
    // With an empty extension there is no format to name, so the message uses a general wording.
    const auto none = WatermarkImageLoader::load(png, QString());
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().englishMessage(), "Unsupported image format. Use PNG, JPEG or TIFF");
    EXPECT_EQ(none.error().message(AppLanguage::russian),
              "Неподдерживаемый формат. Используйте PNG, JPEG или TIFF");
    EXPECT_EQ(Error::unavailable().message(AppLanguage::english), "Image unavailable");
    EXPECT_EQ(Error::unavailable().message(AppLanguage::russian), "Изображение недоступно");

    EXPECT_EQ(WatermarkImageLoader::load(QByteArray("not an image"), QStringLiteral("png")),
              std::unexpected(Error::unreadable()));
}

TEST(WatermarkImageLoaderTest, IdentityHashesBothEndsOfTheBytes) {
    // The identity is made of the byte count and sixteen hex digits of a hash, so the length alone
    // already separates many files. The fixed value guards against a change of the hash or the
    // layout.
    EXPECT_EQ(WatermarkImageLoader::identity(QByteArray("abc")), "img-3-acc6223fa5a41b95");
    // Same length, differing only in the middle: the same identity by design.
    QByteArray first(10000, 'x');
    QByteArray second = first;
    // Index 5000 is in the middle of 10000 bytes, outside the hashed ends. Index 9999, changed
    // next, is the last byte and must alter the identity.
    second[5000] = 'y';
    EXPECT_EQ(WatermarkImageLoader::identity(first), WatermarkImageLoader::identity(second));
    second[9999] = 'y';
    EXPECT_NE(WatermarkImageLoader::identity(first), WatermarkImageLoader::identity(second));
    EXPECT_TRUE(WatermarkImageLoader::identity(first).startsWith("img-10000-"));
}

// Each image sits on one side of a limit: the smallest alpha that counts as content, the largest
// alpha that still counts as transparency, and the colour distance of 12 that still counts as
// background.
TEST(WatermarkImageLoaderTest, FindsTheContentRectangle) {
    QImage oneAlphaOne = filled({20, 10}, Qt::transparent);
    oneAlphaOne.setPixelColor(13, 7, QColor(0, 0, 0, 1));
    QImage almostOpaque = filled({20, 10}, Qt::red);
    almostOpaque.setPixelColor(19, 9, QColor(255, 0, 0, 254));
    QImage nearlyUniform = filled({20, 10}, QColor(100, 100, 100));
    // Every channel is exactly 12 away from 100, two up and one down, so the pixel still belongs
    // to the background and the image has no content.
    nearlyUniform.setPixelColor(5, 5, QColor(112, 88, 112));
    QImage photo = filled({20, 10}, Qt::white);
    // The last corner differs from white by 15 in red, more than the allowed 12. With no common
    // corner colour nothing is trimmed, and the whole 20 by 10 image is the content.
    photo.setPixelColor(19, 9, QColor(240, 255, 255));
    QImage translucentLogo = filled({30, 20}, Qt::transparent);
    // The temporary painter is destroyed at the end of the statement, so painting is finished
    // before the image is encoded.
    QPainter(&translucentLogo).fillRect(QRect(4, 6, 10, 3), QColor(0, 0, 255, 128));

    struct Case {
        const char* name;
        QImage image;
        // When an error is set, the remaining columns are not looked at and may stay empty.
        std::optional<Error> error;
        QRectF trim;
        bool transparency;
        bool uniform;
    };
    // Transparent images report a uniform background as well, even when the rectangle covers the
    // whole canvas. The rectangle is in pixels of the full image, which itself is returned
    // uncropped.
    const Case cases[] = {
        {"all alpha 0", filled({20, 10}, Qt::transparent), Error::fullyTransparent(), {}, {}, {}},
        {"one alpha-1 pixel", oneAlphaOne, {}, QRectF(13, 7, 1, 1), true, true},
        {"translucent logo", translucentLogo, {}, QRectF(4, 6, 10, 3), true, true},
        {"one alpha-254 pixel", almostOpaque, {}, QRectF(0, 0, 20, 10), true, true},
        {"one colour", filled({20, 10}, Qt::darkGreen), Error::uniformColor(), {}, {}, {}},
        {"within 12", nearlyUniform, Error::uniformColor(), {}, {}, {}},
        {"logo on white",
         TestImages::logoOn({1000, 1000}, Qt::white, {300, 450, 400, 100}, Qt::black),
         {},
         QRectF(300, 450, 400, 100),
         false,
         true},
        // 13 away from the corner already counts as content.
        {"13 away",
         TestImages::logoOn({9, 9}, QColor(50, 50, 50), {4, 0, 1, 1}, QColor(50, 63, 50)),
         {},
         QRectF(4, 0, 1, 1),
         false,
         true},
        {"corners differ", photo, {}, QRectF(0, 0, 20, 10), false, false},
    };
    for (const Case& c : cases) {
        const auto loaded = loadPng(c.image);
        if (c.error) {
            EXPECT_EQ(loaded, std::unexpected(*c.error)) << c.name;
            continue;
        }
        ASSERT_TRUE(loaded.has_value()) << c.name;
        EXPECT_EQ(loaded->trimRect, c.trim) << c.name;
        EXPECT_EQ(loaded->hasTransparency, c.transparency) << c.name;
        EXPECT_EQ(loaded->hasUniformBackground, c.uniform) << c.name;
        EXPECT_EQ(loaded->image.size(), c.image.size()) << c.name;
        EXPECT_TRUE(loaded->identity.startsWith("img-")) << c.name;
    }
}

TEST(WatermarkImageLoaderTest, AnalysesImagesThatAreNotYetInTheDecodedForm) {
    // A grey image and one with padded rows are drawn into an RGBA bitmap first.
    QImage grey(7, 5, QImage::Format_Grayscale8);
    grey.fill(200);
    grey.setPixel(3, 2, 0);
    const auto loaded = WatermarkImageLoader::analyze(grey, QStringLiteral("id"));
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->trimRect, QRectF(3, 2, 1, 1));
    EXPECT_EQ(loaded->identity, "id");
    EXPECT_EQ(WatermarkImageLoader::analyze(QImage(), QStringLiteral("id")),
              std::unexpected(Error::unreadable()));
}

TEST(WatermarkImageLoaderTest, ReadsRawPixelsForBoundsAndCorners) {
    using Bytes = std::vector<uint8_t>;
    // 3 × 2 pixels, RGBA.
    Bytes pixels(24, 0);
    EXPECT_EQ(WatermarkImageLoader::alphaBounds(pixels, 3, 2), std::nullopt);
    // The offset is (1 * 3 + 2) * 4 + 3 = 23, the alpha byte of the last pixel at x 2, y 1. Its
    // colour bytes stay 0, so alpha alone makes it content.
    pixels[(1 * 3 + 2) * 4 + 3] = 1;
    EXPECT_EQ(WatermarkImageLoader::alphaBounds(pixels, 3, 2), QRectF(2, 1, 1, 1));
    // A second visible pixel in the opposite corner stretches the bounds to all 3 by 2 pixels,
    // though the four between them are still transparent.
    pixels[(0 * 3 + 0) * 4 + 3] = 255;
    EXPECT_EQ(WatermarkImageLoader::alphaBounds(pixels, 3, 2), QRectF(0, 0, 3, 2));
    EXPECT_EQ(WatermarkImageLoader::alphaBounds(pixels, 3, 0), std::nullopt);
    // Three rows would need 3 * 3 * 4 = 36 bytes and there are 24, so the size has to be checked
    // before any pixel is read.
    EXPECT_EQ(WatermarkImageLoader::alphaBounds(pixels, 3, 3), std::nullopt) << "too few bytes";

    // The top right corner is 12 above the first in each channel, and the bottom left is 10 to 12
    // below. All are within the limit, and the result is the first corner's colour, not an
    // average. The corner alphas 0, 255, 9 and 1 play no part, nor do the two middle pixels.
    Bytes corners = {10, 20, 30, 0, 0, 0, 0, 0, 22, 32, 42, 255,
                     0,  8,  18, 9, 9, 9, 9, 9, 10, 20, 30, 1};
    EXPECT_EQ(WatermarkImageLoader::uniformCornerColor(corners, 3, 2),
              (WatermarkImageLoader::RGBColor{10, 20, 30}));
    // Byte 8 is the red of the top right corner. At 23 it is 13 away from 10, one step too far.
    corners[8] = 23;
    EXPECT_EQ(WatermarkImageLoader::uniformCornerColor(corners, 3, 2), std::nullopt);
}

} // namespace
