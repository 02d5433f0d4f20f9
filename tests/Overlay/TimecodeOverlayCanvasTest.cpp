#include "Overlay/TimecodeOverlayCanvas.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

constexpr double kScale = 2;
constexpr double kAscent = 30;
constexpr double kDescent = 10;
const QColor kPlate(255, 0, 0);
const QColor kInk(0, 0, 255);

// A glyph with a 5 pt margin round an advance box of width `advance` that is solid ink; the
// margin is transparent. Every length is whole, so at scale 2 every edge is a pixel edge.
RenderedGlyph inkBox(double advance) {
    constexpr double margin = 5;
    RenderedGlyph made;
    made.size = QSizeF(advance + 2 * margin, kAscent + kDescent + 2 * margin);
    made.image = QImage((made.size * kScale).toSize(), QImage::Format_RGBA8888_Premultiplied);
    made.image.fill(Qt::transparent);
    const QRectF box(margin, margin, advance, kAscent + kDescent);
    QPainter(&made.image)
        .fillRect(QRectF(box.topLeft() * kScale, box.size() * kScale).toRect(), kInk);
    made.advance = advance;
    made.leadingOffset = margin;
    made.baselineOffset = margin + kAscent;
    return made;
}

GlyphSet inkSet(std::optional<GlyphBackgroundStyle> plate) {
    GlyphSet set;
    set.metrics = {kAscent, kDescent};
    for (char c = '0'; c <= '9'; ++c)
        set.glyphs[QChar(c)] = inkBox(20);
    set.glyphs[QChar(':')] = inkBox(8);
    set.background = plate;
    return set;
}

QImage blankImage(QSize points) {
    QImage image(points * kScale, QImage::Format_RGBA8888_Premultiplied);
    image.setDevicePixelRatio(kScale);
    image.fill(Qt::transparent);
    return image;
}

QImage drawn(const TimecodeOverlayCanvas& canvas, QSize points, QRectF frame) {
    QImage image = blankImage(points);
    QPainter painter(&image);
    canvas.draw(painter, frame);
    return image;
}

// Counts the pixels that differ from: the plate's colour on `plate`, ink in each glyph's advance
// box (the line's full height), and transparent everywhere else.
int wrongPixels(const QImage& image, const QRectF& plate, const std::vector<QRectF>& inkBoxes) {
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QPointF centre((x + 0.5) / kScale, (y + 0.5) / kScale);
            QColor expected = Qt::transparent;
            if (plate.contains(centre))
                expected = kPlate;
            for (const QRectF& box : inkBoxes)
                if (box.contains(centre))
                    expected = kInk;
            if (image.pixel(x, y) != expected.rgba())
                ++wrong;
        }
    }
    return wrong;
}

TEST(TimecodeOverlayCanvasTest, PutsThePlateExactlyOnTheFrameAndTheImagesOnTheirRects) {
    struct Case {
        const char* name;
        QRectF frame;
        QPointF box; // where the text box lands
        bool withPlate;
    };
    const Case cases[] = {
        {"frame of the content size", QRectF(12, 9, 56, 46), QPointF(12, 9), true},
        {"larger frame: the box is centred", QRectF(2, 4, 76, 56), QPointF(12, 9), true},
        {"no plate", QRectF(12, 9, 48, 40), QPointF(12, 9), false},
    };
    for (const Case& c : cases) {
        const std::optional<GlyphBackgroundStyle> plate =
            c.withPlate ? std::optional(GlyphBackgroundStyle{RGBAColor::fromColor(kPlate), 0, 4, 3})
                        : std::nullopt;
        TimecodeOverlayCanvas canvas{inkSet(plate), "1:2", kScale};
        const auto layout = canvas.layout();
        ASSERT_TRUE(layout) << c.name;
        // Advances 20 + 8 + 20 by 30 + 10, and the plate's insets 4 and 3 on each side.
        EXPECT_EQ(layout->contentSize, c.withPlate ? QSizeF(56, 46) : QSizeF(48, 40)) << c.name;
        // The pens lie at the inset: boxes of 20, 8 and 20 points side by side.
        const double inset = c.withPlate ? 4 : 0;
        const double top = c.box.y() + (c.withPlate ? 3 : 0);
        const double left = c.box.x() + inset;
        const std::vector<QRectF> inks = {QRectF(left, top, 20, 40), QRectF(left + 20, top, 8, 40),
                                          QRectF(left + 28, top, 20, 40)};
        const QRectF plateRect = c.withPlate ? QRectF(c.box, layout->contentSize) : QRectF();
        const QImage image = drawn(canvas, QSize(90, 70), c.frame);
        EXPECT_EQ(wrongPixels(image, plateRect, inks), 0) << c.name;
    }
}

TEST(TimecodeOverlayCanvasTest, CopiesImagesMadeForTheScreensScaleToTheNearestPixel) {
    // The text box at (12.3, 9.2) points: the first image, with 5 pt of margin round its ink,
    // starts at (7.3, 4.2) points, pixel (14.6, 8.4) → (15, 8), its ink 10 pixels further in.
    TimecodeOverlayCanvas canvas{inkSet(std::nullopt), "1:2", kScale};
    const QImage image = drawn(canvas, QSize(80, 60), QRectF(12.3, 9.2, 48, 40));
    int inkPixels = 0;
    int otherPixels = 0;
    QRect inked;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (pixel == kInk.rgba()) {
                ++inkPixels;
                inked |= QRect(x, y, 1, 1);
            } else if (qAlpha(pixel) != 0) {
                ++otherPixels;
            }
        }
    }
    // Nothing resampled: no half-covered pixel, and all 48 × 40 points of ink at 2 × 2 pixels.
    EXPECT_EQ(otherPixels, 0);
    EXPECT_EQ(inkPixels, 48 * 2 * 40 * 2);
    EXPECT_EQ(inked, QRect(25, 18, 96, 80));
}

TEST(TimecodeOverlayCanvasTest, StretchesImagesMadeForAnotherScaleIntoTheirRects) {
    // Images of two pixels per point drawn where a point is one pixel.
    TimecodeOverlayCanvas canvas{inkSet(std::nullopt), "1:2", 1};
    QImage image(80, 60, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    canvas.draw(painter, QRectF(12, 9, 48, 40));
    painter.end();
    // The ink boxes span x 12–32, 32–40 and 40–60, y 9–49.
    for (const QPoint inside : {QPoint(13, 10), QPoint(22, 29), QPoint(36, 29), QPoint(59, 48)})
        EXPECT_EQ(image.pixel(inside), kInk.rgba()) << inside.x() << "," << inside.y();
    for (const QPoint outside : {QPoint(10, 29), QPoint(62, 29), QPoint(30, 7), QPoint(30, 51)})
        EXPECT_EQ(qAlpha(image.pixel(outside)), 0) << outside.x() << "," << outside.y();
}

TEST(TimecodeOverlayCanvasTest, RoundsThePlatesCorners) {
    TimecodeOverlayCanvas canvas{
        inkSet(GlyphBackgroundStyle{RGBAColor::fromColor(kPlate), 6, 10, 8}), "1", kScale};
    const QImage image = drawn(canvas, QSize(60, 70), QRectF(5, 5, 40, 56));
    // The plate covers pixels 10 to 89 across and 10 to 121 down. Its corner pixels are cut
    // away; seven points along the edges it is solid.
    const QPoint corners[] = {{10, 10}, {89, 10}, {10, 121}, {89, 121}};
    for (const QPoint corner : corners) {
        EXPECT_EQ(image.pixelColor(corner).alpha(), 0) << corner.x() << "," << corner.y();
        const QPoint alongX(corner.x() == 10 ? 24 : 75, corner.y());
        const QPoint alongY(corner.x(), corner.y() == 10 ? 24 : 107);
        EXPECT_EQ(image.pixelColor(alongX).rgba(), kPlate.rgba());
        EXPECT_EQ(image.pixelColor(alongY).rgba(), kPlate.rgba());
    }
}

TEST(TimecodeOverlayCanvasTest, DrawsNothingWithoutASetOrAShownCharacter) {
    const GlyphSet plated = inkSet(GlyphBackgroundStyle{RGBAColor::fromColor(kPlate), 2, 4, 3});
    const TimecodeOverlayCanvas cases[] = {
        {std::nullopt, "01:02", kScale},
        {plated, "", kScale},
        {plated, "ab.", kScale},
        {GlyphSet{{}, plated.background, plated.metrics}, "01:02", kScale},
    };
    const QImage blank = blankImage(QSize(80, 60));
    for (const TimecodeOverlayCanvas& canvas : cases) {
        EXPECT_FALSE(canvas.layout()) << canvas.timecode.toStdString();
        EXPECT_EQ(drawn(canvas, QSize(80, 60), QRectF(10, 10, 60, 40)), blank)
            << canvas.timecode.toStdString();
    }
}

} // namespace
