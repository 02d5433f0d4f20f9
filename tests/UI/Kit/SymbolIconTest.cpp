#include "UI/Kit/SymbolIcon.h"

#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Every symbol the main window and its control bar show.
const char* const windowSymbols[] = {
    "film",
    "circle",
    "circle.dotted",
    "largecircle.fill.circle",
    "ellipsis.circle",
    "exclamationmark.circle",
    "rectangle.stack.fill",
    "chevron.right",
    "chevron.down",
    "info.circle",
    "xmark.octagon",
    "clock",
    "square.stack.3d.up",
    "arrow.right",
    "arrow.triangle.merge",
    "exclamationmark.triangle.fill",
    "exclamationmark.triangle",
    "info.circle.fill",
    "doc.on.doc",
    "rectangle.fill",
    "rectangle.slash",
    "doc.badge.plus",
    "questionmark.circle",
    "list.and.film",
    "sun.max",
    "speaker.slash",
    "speaker",
    "speaker.wave.1",
    "speaker.wave.2",
    "waveform",
    "slider.horizontal.3",
    "arrow.counterclockwise",
    "scope",
};

// The symbol drawn at `side` pixels in the middle of a transparent canvas three times as wide,
// so that ink outside the symbol's square would land on the canvas.
QImage drawnOnCanvas(const QString& name, int side, const QColor& color) {
    QImage canvas(3 * side, 3 * side, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.translate(side, side);
    SymbolIcon::draw(painter, name, side, color);
    painter.end();
    return canvas.convertToFormat(QImage::Format_ARGB32);
}

QImage rendered(const QString& name, int side = 24) {
    return SymbolIcon::pixmap(name, side, Qt::black)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

// Alpha at a point given on the symbols' 24-unit grid, for a symbol rendered at 48 pixels.
int alphaAtGridPoint(const QString& name, double x, double y) {
    return qAlpha(rendered(name, 48).pixel(int(x * 2), int(y * 2)));
}

} // namespace

TEST(SymbolIcon, KnowsEverySymbolTheWindowShows) {
    const QStringList known = SymbolIcon::knownNames();
    for (const char* name : windowSymbols) {
        EXPECT_TRUE(SymbolIcon::isKnown(name)) << name;
        EXPECT_TRUE(known.contains(name)) << name;
    }
}

TEST(SymbolIcon, EverySymbolInksOnlyItsSquareAndOnlyInTheRequestedColour) {
    const int side = 48;
    for (const QColor color : {QColor(230, 40, 30), QColor(20, 160, 240)}) {
        for (const QString& name : SymbolIcon::knownNames()) {
            SCOPED_TRACE(name.toStdString() + " in " + color.name().toStdString());
            const QImage canvas = drawnOnCanvas(name, side, color);
            int inkInside = 0;
            int solidInside = 0;
            int inkOutside = 0;
            int offColour = 0;
            for (int y = 0; y < canvas.height(); ++y) {
                for (int x = 0; x < canvas.width(); ++x) {
                    const QRgb pixel = canvas.pixel(x, y);
                    if (qAlpha(pixel) == 0)
                        continue;
                    const bool inside = x >= side && x < 2 * side && y >= side && y < 2 * side;
                    (inside ? inkInside : inkOutside) += 1;
                    solidInside += inside && qAlpha(pixel) == 255;
                    // Edge pixels lose a little precision when un-premultiplied; solid ones none.
                    const int tolerance = qAlpha(pixel) == 255 ? 0 : 4;
                    if (qAlpha(pixel) >= 128 &&
                        (std::abs(qRed(pixel) - color.red()) > tolerance ||
                         std::abs(qGreen(pixel) - color.green()) > tolerance ||
                         std::abs(qBlue(pixel) - color.blue()) > tolerance))
                        ++offColour;
                }
            }
            EXPECT_EQ(inkOutside, 0);
            EXPECT_EQ(offColour, 0);
            // A recognisable drawing covers a fair part of its square with solid ink.
            EXPECT_GT(solidInside, side * side / 20);
            EXPECT_GT(inkInside, solidInside);
        }
    }
}

TEST(SymbolIcon, AnUnknownNameGivesNothing) {
    for (const char* name : {"", "speaker.wave.3", "Film", "film "}) {
        EXPECT_FALSE(SymbolIcon::isKnown(name)) << name;
        EXPECT_TRUE(SymbolIcon::pixmap(name, 16, Qt::white).isNull()) << name;
        EXPECT_TRUE(SymbolIcon::icon(name, 16, Qt::white).isNull()) << name;
        const QImage canvas = drawnOnCanvas(name, 16, Qt::white);
        EXPECT_EQ(canvas, drawnOnCanvas(QString(), 16, Qt::white)) << name;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                ASSERT_EQ(qAlpha(canvas.pixel(x, y)), 0) << name;
    }
}

TEST(SymbolIcon, PixmapSizeFollowsPointSizeTimesDevicePixelRatio) {
    struct SizeCase {
        double pointSize;
        double ratio;
        int pixels;
    };
    // A fractional product is rounded up, so the symbol is never drawn smaller than asked:
    // 13 × 1.5 = 19.5 → 20.
    const SizeCase cases[] = {{16, 1, 16}, {16, 2, 32}, {13, 1.5, 20}, {38, 1, 38}};
    for (const SizeCase& c : cases) {
        const QPixmap pixmap = SymbolIcon::pixmap("speaker", c.pointSize, Qt::white, c.ratio);
        EXPECT_EQ(pixmap.size(), QSize(c.pixels, c.pixels)) << c.pointSize << " × " << c.ratio;
        EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), c.ratio);
    }
    EXPECT_TRUE(SymbolIcon::pixmap("speaker", 0, Qt::white).isNull());
    EXPECT_TRUE(SymbolIcon::pixmap("speaker", 16, Qt::white, 0).isNull());

    const QIcon icon = SymbolIcon::icon("speaker", 16, Qt::white);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(QSize(16, 16), 2.0).size(), QSize(32, 32));
}

TEST(SymbolIcon, EverySymbolLooksDifferentFromEveryOther) {
    const QStringList names = SymbolIcon::knownNames();
    for (qsizetype a = 0; a < names.size(); ++a)
        for (qsizetype b = a + 1; b < names.size(); ++b)
            EXPECT_NE(rendered(names[a]), rendered(names[b]))
                << names[a].toStdString() << " and " << names[b].toStdString();
}

TEST(SymbolIcon, FilledAndLoudVariantsInkWhereTheirPlainFormsLeaveSpace) {
    // Inside the picture frame, away from the slash (which runs from 3.5, 2.5 to 20.5, 21.5).
    EXPECT_EQ(alphaAtGridPoint("rectangle.fill", 16, 9), 255);
    EXPECT_EQ(alphaAtGridPoint("rectangle.slash", 16, 9), 0);
    // The disc of the information mark is solid beside the letter.
    EXPECT_EQ(alphaAtGridPoint("info.circle.fill", 7, 12), 255);
    EXPECT_EQ(alphaAtGridPoint("questionmark.circle", 7, 12), 0);
    // The triangle's mark is cut out of the filled form and drawn in the outlined one.
    EXPECT_EQ(alphaAtGridPoint("exclamationmark.triangle.fill", 12, 11), 0);
    EXPECT_EQ(alphaAtGridPoint("exclamationmark.triangle", 12, 11), 255);
    EXPECT_EQ(alphaAtGridPoint("exclamationmark.triangle.fill", 7, 17), 255);
    EXPECT_EQ(alphaAtGridPoint("exclamationmark.triangle", 7, 17), 0);
    // The waves leave the speaker's mouth (x = 11) at radii 3.8 and 7.6.
    EXPECT_EQ(alphaAtGridPoint("speaker", 14.8, 12), 0);
    EXPECT_EQ(alphaAtGridPoint("speaker.wave.1", 14.8, 12), 255);
    EXPECT_EQ(alphaAtGridPoint("speaker.wave.1", 18.6, 12), 0);
    EXPECT_EQ(alphaAtGridPoint("speaker.wave.2", 18.6, 12), 255);
}
