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
