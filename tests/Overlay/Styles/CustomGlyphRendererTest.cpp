/*
 * Checks how the custom style turns its settings and an optional font into glyph images. Geometry
 * is compared with a font the test resizes itself, while colours, shadow and glow are judged by
 * counting pixels of the finished image. The tests either hand the renderer a ready font or none,
 * or let its constructor resolve the font source in the settings. Helpers in the anonymous
 * namespace build settings, load font files, walk pixels, generate a font with gaps and record
 * Qt's messages. The font files come from the DejaVu folder, and the generated font also needs
 * Python with fontTools.
 */
#include "Overlay/Styles/CustomGlyphRenderer.h"

#include "Overlay/TextGlyphRasterizer.h"
#include "Platform/FileBookmark.h"
#include "support/TestFonts.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using TestFonts::dejaVuFolder;

// Sets just the fields that decide the margin; everything else keeps its default, so a test that
// cares about colour, weight or font source sets that afterwards.
CustomStyleSettings customWith(double glow, bool hasShadow, double strokeWidth) {
    CustomStyleSettings settings;
    settings.glow = glow;
    settings.hasShadow = hasShadow;
    settings.strokeWidth = strokeWidth;
    return settings;
}

// The size of 12 is arbitrary: tests that measure resize a copy, and the renderer is expected to
// scale to the size it is asked for. The check is non-fatal because a gtest ASSERT can't be used
// in a function that returns a value.
QRawFont fontFile(const QString& path) {
    QRawFont font(path, 12, QFont::PreferNoHinting);
    EXPECT_TRUE(font.isValid()) << path.toStdString();
    return font;
}

// A premultiplied RGBA pixel of a glyph image.
struct RgbaPixel {
    int red;
    int green;
    int blue;
    int alpha;
};

template <typename Visit>
void forEachPixel(const QImage& image, Visit visit) {
    // Reads four bytes a pixel in the order red, green, blue, alpha, so the image must be
    // RGBA8888. Each row is fetched by constScanLine rather than by stepping through one buffer,
    // which leaves the row stride to Qt.
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const uchar* p = line + 4 * x;
            visit(x, y, RgbaPixel{p[0], p[1], p[2], p[3]});
        }
    }
}

// Shadow pixels: clearly visible and darker than any mix of the colours drawn, which are pure
// red, green or blue at full strength.
int darkPixels(const QImage& image) {
    int count = 0;
    forEachPixel(image, [&](int, int, RgbaPixel p) {
        // Components are premultiplied, so a pure colour has one component equal to alpha: red at
        // alpha 40 stores 40, not below 20, and isn't counted. Black at alpha 40 stores 0 and is.
        // An even mix of red and blue at alpha 255 stores about 128, just above the limit of 127.
        // Alpha of 24 or less is too faint to judge.
        if (p.alpha > 24 && std::max({p.red, p.green, p.blue}) < p.alpha / 2) {
            ++count;
        }
    });
    return count;
}

// Pixels with a visible amount of red, of green, of blue, and with any coverage.
struct Hues {
    int red = 0;
    int green = 0;
    int blue = 0;
    int covered = 0;
};

Hues huesOf(const QImage& image) {
    Hues hues;
    forEachPixel(image, [&](int, int, RgbaPixel p) {
        // Each comparison adds 0 or 1. The colour counts skip values up to 8 as traces, while
        // coverage counts even the faintest alpha.
        hues.red += p.red > 8;
        hues.green += p.green > 8;
        hues.blue += p.blue > 8;
        hues.covered += p.alpha > 0;
    });
    return hues;
}

// A DejaVu Sans made at test time without a colon, and whose hyphen has no outline.
QString fontWithoutColonAndEmptyHyphen(const QTemporaryDir& folder) {
    // The font is written into the caller's temporary directory and disappears with it, so the
    // directory must outlive every use of the path.
    const QString target = folder.filePath("NoColon.ttf");
    // The range ends before 0x3a, which is the colon, so the subset keeps the digits 0x30 to 0x39
    // and the hyphen 0x2d. The hyphen's outline is emptied after subsetting; its advance is stored
    // in another table and stays.
    const QString script =
        QStringLiteral("import sys\n"
                       "from fontTools import subset\n"
                       "from fontTools.ttLib import TTFont\n"
                       "from fontTools.ttLib.tables._g_l_y_f import Glyph\n"
                       "options = subset.Options()\n"
                       "options.notdef_outline = True\n"
                       "font = TTFont(sys.argv[1])\n"
                       "subsetter = subset.Subsetter(options)\n"
                       "subsetter.populate(unicodes=list(range(0x30, 0x3a)) + [0x2d])\n"
                       "subsetter.subset(font)\n"
                       "font['glyf']['hyphen'] = Glyph()\n"
                       "font.save(sys.argv[2])\n");
    const QString interpreter =
        QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    QProcess python;
    // With -c the script sees the source font as sys.argv[1] and the target as sys.argv[2].
    python.start(interpreter, {"-c", script, dejaVuFolder + "DejaVuSans.ttf", target});
    // Waits up to a minute. A failure here doesn't stop the function, so the path may come back
    // without a font behind it; the validity check in fontFile then reports that too.
    EXPECT_TRUE(python.waitForFinished(60'000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return target;
}

// Qt's messages while it lives.
class MessageCapture {
public:
    // Qt takes a plain function pointer, so the handler can't capture the object and writes to a
    // static list instead. That list is shared by all instances, and each new one clears it; two
    // alive at once would mix their messages. While the handler is installed, messages are
    // recorded and not passed on to the previous one.
    MessageCapture() {
        lines().clear();
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; });
    }
    // Puts the earlier handler back, so messages of later tests go where they went before. The
    // captured lines stay readable until the next instance clears them.
    ~MessageCapture() { qInstallMessageHandler(m_previous); }
    static QStringList& lines() {
        static QStringList captured;
        return captured;
    }

private:
    QtMessageHandler m_previous;
};

} // namespace

TEST(CustomGlyphRendererTest, BleedsAsFarAsTheGlowOrElseTheShadowAndOutlineReach) {
    struct Case {
        double glow;
        bool hasShadow;
        double strokeWidth;
        double bleed;
    };
    // fs 36: glow 0.3 × fs × glow whatever the rest; else 0.1 × fs plus the larger of the
    // shadow's 0.335 × fs and the stroke, or the stroke alone; a negative stroke counts as 0.
    const Case cases[] = {
        {1, true, 2, 10.8},    {1, false, 5, 10.8}, {0.1, true, 5, 1.08}, {0, true, 2, 15.66},
        {0, false, 2, 5.6},    {0, true, 20, 23.6}, {0, false, -1, 3.6},  {0, true, -1, 15.66},
        {-0.5, false, 0, 3.6}, {2, true, 5, 21.6},
    };
    // Two rows traced: no glow, shadow and stroke 2 give 3.6 + max(12.06, 2) = 15.66, while stroke
    // 20 outreaches the shadow and gives 3.6 + 20 = 23.6. A negative glow counts as none, so -0.5
    // without shadow or stroke leaves 3.6.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "glow " << c.glow << " shadow " << c.hasShadow
                                        << " stroke " << c.strokeWidth);
        const CustomGlyphRenderer renderer(customWith(c.glow, c.hasShadow, c.strokeWidth),
                                           std::nullopt);
        EXPECT_NEAR(renderer.bleed(36), c.bleed, 1e-9);
        // The smallest bleed in the table is 1.08, so a limit of 1 wins in every row and a limit
        // of 100 in none.
        EXPECT_NEAR(renderer.effectiveBleed(36, 1.0), std::min(c.bleed, 1.0), 1e-9);
        EXPECT_NEAR(renderer.effectiveBleed(36, 100.0), c.bleed, 1e-9);
    }
}

TEST(CustomGlyphRendererTest, PlacesEachGlyphOfTheChosenFontInsideItsMargin) {
    // DejaVu Sans Bold at fs 36, scale 2, glow 0.1 with a 5-point outline: the margin is the
    // bleed of 1.08 points, so the outline's outer half is cut at the image's edge.
    const QRawFont chosen = fontFile(dejaVuFolder + "DejaVuSans-Bold.ttf");
    const QRawFont sized = fontFile(dejaVuFolder + "DejaVuSans-Bold.ttf");
    // The measuring font is a resized copy; the one handed to the renderer stays at 12, so
    // matching metrics prove that the renderer scales it.
    QRawFont at36 = sized;
    at36.setPixelSize(36);
    const double ascent = at36.ascent();
    const double descent = at36.descent();
    const CustomGlyphRenderer renderer(customWith(0.1, true, 5), chosen);
    EXPECT_EQ(renderer.lineMetrics(36), (GlyphLineMetrics{ascent, descent}));

    struct Case {
        std::optional<double> limit;
        double margin;
    };
    // A limit lowers the margin; one below zero leaves none rather than cutting into the box.
    const Case cases[] = {{std::nullopt, 1.08}, {20.0, 1.08}, {0.5, 0.5}, {-3.0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit.value_or(-1));
        // Without a limit the two-argument call is used, so the default is tested as callers would
        // write it.
        const GlyphSet set =
            c.limit ? renderer.makeGlyphSet(36, 2, *c.limit) : renderer.makeGlyphSet(36, 2);
        EXPECT_FALSE(set.background);
        EXPECT_EQ(set.metrics, (GlyphLineMetrics{ascent, descent}));
        ASSERT_EQ(set.glyphs.size(), 12u);
        for (const QChar character : TimecodeGlyphRenderer::timecodeGlyphSet()) {
            SCOPED_TRACE(QString(character).toStdString());
            const RenderedGlyph& glyph = set.glyphs.at(character);
            const double a = fontAdvance(at36, character);
            const double m = c.margin;
            EXPECT_DOUBLE_EQ(glyph.advance, a);
            // The margin counts on both sides: a limit of 0.5 makes the image one point wider than
            // the advance, and a limit of -3 leaves exactly the advance.
            EXPECT_NEAR(glyph.size.width(), a + 2 * m, 1e-9);
            EXPECT_NEAR(glyph.size.height(), ascent + descent + 2 * m, 1e-9);
            // The pixel size is taken from the glyph's own size, not from the recomputed sum. A
            // rounding difference in the last digits could otherwise push ceil to the next whole
            // pixel.
            EXPECT_EQ(glyph.image.size(),
                      QSize(static_cast<int>(std::ceil(glyph.size.width() * 2)),
                            static_cast<int>(std::ceil(glyph.size.height() * 2))));
            EXPECT_DOUBLE_EQ(glyph.leadingOffset, m);
            EXPECT_DOUBLE_EQ(glyph.baselineOffset, ascent + m);
            EXPECT_EQ(glyph.image.format(), QImage::Format_RGBA8888_Premultiplied);
        }
        // The digits keep the proportional font's own widths.
        EXPECT_NE(set.glyphs.at(u':').advance, set.glyphs.at(u'0').advance);
    }
}

TEST(CustomGlyphRendererTest, UsesTheWeightOnlyWithoutAResolvedFont) {
    // The two settings differ in weight alone, so a difference between their glyph sets can come
    // from nothing else.
    CustomStyleSettings regular = customWith(0, true, 2);
    regular.weight = OverlayFontWeight::regular;
    CustomStyleSettings bold = regular;
    bold.weight = OverlayFontWeight::bold;

    const QRawFont chosen = fontFile(dejaVuFolder + "DejaVuSerif.ttf");
    const GlyphSet chosenRegular = CustomGlyphRenderer(regular, chosen).makeGlyphSet(30, 2);
    const GlyphSet chosenBold = CustomGlyphRenderer(bold, chosen).makeGlyphSet(30, 2);
    ASSERT_EQ(chosenRegular.glyphs.size(), 12u);
    // A resolved font already has its weight, so the setting must leave no trace in images or
    // metrics.
    EXPECT_EQ(chosenRegular, chosenBold);

    const GlyphSet systemRegular = CustomGlyphRenderer(regular, std::nullopt).makeGlyphSet(30, 2);
    const GlyphSet systemBold = CustomGlyphRenderer(bold, std::nullopt).makeGlyphSet(30, 2);
    ASSERT_EQ(systemRegular.glyphs.size(), 12u);
    EXPECT_NE(systemRegular.glyphs.at(u'8').image, systemBold.glyphs.at(u'8').image);
    // Without a font the monospaced system font draws: every digit as wide as the next.
    const QRawFont mono =
        TextGlyphRasterizer::monospacedSystemFont(30, OverlayFontWeights::fontWeight(bold.weight));
    EXPECT_DOUBLE_EQ(systemBold.glyphs.at(u'1').advance, fontAdvance(mono, u'1'));
    EXPECT_DOUBLE_EQ(systemBold.glyphs.at(u'1').advance, systemBold.glyphs.at(u'8').advance);
    EXPECT_EQ(systemBold.metrics, (GlyphLineMetrics{mono.ascent(), mono.descent()}));
}

TEST(CustomGlyphRendererTest, ResolvesTheChosenFontAndFallsBackSilentlyWhenItCannot) {
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The name ends like a font's but the content is plain text, so the file can be found and
    // bookmarked yet not loaded. Closing it writes the text to disk before the bookmark is made.
    QFile text(folder.filePath("Notes.ttf"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a font\n");
    text.close();
    const auto textBookmark =
        FileBookmark::create(text.fileName(), FileBookmark::CreationOption::withSecurityScope);
    const auto fontBookmark = FileBookmark::create(dejaVuFolder + "DejaVuSerif-Bold.ttf",
                                                   FileBookmark::CreationOption::withSecurityScope);
    // Both bookmarks are dereferenced in the table below, so the test must end here if either is
    // empty.
    ASSERT_TRUE(textBookmark && fontBookmark);

    CustomStyleSettings standard = customWith(0, true, 2);
    const GlyphSet fallback = CustomGlyphRenderer(standard, std::nullopt).makeGlyphSet(24, 1);
    const GlyphSet serifBold =
        CustomGlyphRenderer(standard, fontFile(dejaVuFolder + "DejaVuSerif-Bold.ttf"))
            .makeGlyphSet(24, 1);
    // If the two reference sets were equal, the rows below couldn't tell a fallback from a
    // resolved font.
    ASSERT_NE(fallback, serifBold);

    // The expected set is held by reference, so fallback and serifBold must outlive the table.
    struct Case {
        const char* name;
        std::optional<OverlayFontSource> source;
        const GlyphSet& expected;
        bool resolves;
    };
    const Case cases[] = {
        {"none", std::nullopt, fallback, false},
        {"unknown name", OverlayFontSource::system("No Such Font"), fallback, false},
        {"damaged bookmark", OverlayFontSource::file("no bookmark at all"), fallback, false},
        {"text file", OverlayFontSource::file(*textBookmark), fallback, false},
        {"installed face", OverlayFontSource::system("DejaVuSerif-Bold"), serifBold, true},
        {"font file", OverlayFontSource::file(*fontBookmark), serifBold, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CustomStyleSettings settings = standard;
        settings.fontSource = c.source;
        // Must come before the renderer, because the constructor resolves the font and a warning
        // from it would otherwise be missed. Each row gets a fresh instance and so starts with an
        // empty list.
        const MessageCapture messages;
        const CustomGlyphRenderer renderer(settings);
        EXPECT_EQ(renderer.resolvedFont.has_value(), c.resolves);
        EXPECT_EQ(renderer.makeGlyphSet(24, 1), c.expected);
        // Compared while the capture is still alive, so messages from both resolving and drawing
        // count.
        EXPECT_EQ(MessageCapture::lines(), QStringList{});
    }
}

TEST(CustomGlyphRendererTest, CastsTheShadowFromTheOutlineWhenThereIsOneElseFromTheFill) {
    const RGBAColor red{1, 0, 0, 1};
    const RGBAColor clearRed{1, 0, 0, 0};
    const RGBAColor blue{0, 0, 1, 1};
    const RGBAColor clearBlue{0, 0, 1, 0};
    struct Case {
        const char* name;
        double fontSize;
        double strokeWidth;
        RGBAColor text;
        RGBAColor stroke;
        bool hasShadow;
        bool dark;
        bool reddish;
        bool bluish;
    };
    // A transparent caster casts no shadow: the fill without an outline, the outline when
    // there is one (however opaque the fill). At fs 10 the shadow's blur is a pixel, so only an
    // outline 5 points wide casts a shadow that shows beyond it.
    const Case cases[] = {
        {"fill casts", 36, 0, red, blue, true, true, true, false},
        {"clear fill casts nothing", 36, 0, clearRed, blue, true, false, false, false},
        {"clear outline casts nothing", 36, 3, red, clearBlue, true, false, true, false},
        {"outline casts", 36, 3, clearRed, blue, true, true, false, true},
        {"wide outline casts", 10, 5, red, blue, true, true, true, true},
        {"no shadow", 36, 3, red, blue, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Glow is 0 throughout, so red can come only from the fill and blue only from the outline.
        // In the rows with stroke 0 the blue stroke colour must leave no pixel.
        CustomStyleSettings settings = customWith(0, c.hasShadow, c.strokeWidth);
        settings.textColor = c.text;
        settings.strokeColor = c.stroke;
        const GlyphSet set =
            CustomGlyphRenderer(settings, std::nullopt).makeGlyphSet(c.fontSize, 1);
        // The digit and the colon are both checked, so the rule holds for a large shape and for
        // small dots.
        for (const QChar character : {QChar(u'8'), QChar(u':')}) {
            SCOPED_TRACE(QString(character).toStdString());
            const QImage& image = set.glyphs.at(character).image;
            const Hues hues = huesOf(image);
            EXPECT_EQ(darkPixels(image) > 0, c.dark);
            EXPECT_EQ(hues.red > 0, c.reddish);
            EXPECT_EQ(hues.blue > 0, c.bluish);
            // None of the colours in the table contains green, so a single green pixel would be
            // wrong in every row.
            EXPECT_EQ(hues.green, 0);
            // In the row with a clear fill and no outline all three flags are false, so the image
            // must be entirely transparent.
            EXPECT_EQ(hues.covered > 0, c.dark || c.reddish || c.bluish);
        }
    }
}

TEST(CustomGlyphRendererTest, GlowsInTheTextColourAcrossTheMargin) {
    // Without glow nothing lies a few pixels away from the glyph's outline; with glow the text
    // colour fades out across the margin.
    const QRawFont chosen = fontFile(dejaVuFolder + "DejaVuSans.ttf");
    // The run without glow is the control: it shows that the pixels found outside the outline in
    // the second run come from the glow.
    for (const double glow : {0.0, 1.0}) {
        SCOPED_TRACE(testing::Message() << "glow " << glow);
        CustomStyleSettings settings = customWith(glow, false, 0);
        settings.textColor = RGBAColor{0, 1, 0, 1};
        const CustomGlyphRenderer renderer(settings, chosen);
        // At size 36, glow 1 gives 0.3 × 36 = 10.8; with no glow, shadow or stroke the margin is
        // 0.1 × 36 = 3.6.
        const double margin = glow > 0 ? 10.8 : 3.6;
        const GlyphSet set = renderer.makeGlyphSet(36, 2);
        const RenderedGlyph& glyph = set.glyphs.at(u'1');
        QRawFont at36 = chosen;
        at36.setPixelSize(36);
        // The path is relative to the pen on the baseline. Shifting it by the margin, and by
        // margin plus ascent downwards, places it where the image has it, still in points.
        const QRectF outline = at36.pathForGlyph(at36.glyphIndexesForString("1").front())
                                   .boundingRect()
                                   .translated(margin, margin + at36.ascent());
        // The outline's bounds in image pixels (y down from the top), widened by two pixels.
        const QRectF near(outline.x() * 2 - 2, outline.y() * 2 - 2, outline.width() * 2 + 4,
                          outline.height() * 2 + 4);
        int outside = 0;
        int offHue = 0;
        forEachPixel(glyph.image, [&](int x, int y, RgbaPixel p) {
            // Adding a half tests the pixel's centre instead of its top left corner.
            if (p.alpha > 0 && !near.contains(QPointF(x + 0.5, y + 0.5))) {
                ++outside;
            }
            // Opaque green, premultiplied, stores its alpha in the green component and nothing in
            // red or blue. That holds at every strength of the glow, so one pixel that breaks it
            // reveals a foreign colour.
            offHue += p.red > 0 || p.blue > 0 || p.green != p.alpha;
        });
        // More than 100 pixels outside the widened box count as a glow, so a few strays wouldn't.
        EXPECT_EQ(outside > 100, glow > 0);
        EXPECT_EQ(offHue, 0);
        if (glow > 0) {
            // Reaching the image's edge, faintly, half a margin beside the glyph.
            const int column = static_cast<int>((outline.right() + margin / 2) * 2);
            const int row = static_cast<int>(outline.center().y() * 2);
            // Four bytes a pixel with alpha as the last, hence the offset of 3.
            const int alpha = glyph.image.constScanLine(row)[4 * column + 3];
            EXPECT_GT(alpha, 0);
            EXPECT_LT(alpha, 128);
        }
    }
}

TEST(CustomGlyphRendererTest, LeavesOutWhatTheFontLacksAndKeepsAGlyphWithoutOutline) {
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QRawFont chosen = fontFile(fontWithoutColonAndEmptyHyphen(folder));
    const CustomGlyphRenderer renderer(customWith(1, true, 2), chosen);
    const GlyphSet set = renderer.makeGlyphSet(36, 2);
    // Twelve characters less the colon. The missing one is left out of the set instead of being
    // replaced.
    EXPECT_EQ(set.glyphs.size(), 11u);
    EXPECT_FALSE(set.glyphs.contains(u':'));
    ASSERT_TRUE(set.glyphs.contains(u'-'));
    const RenderedGlyph& hyphen = set.glyphs.at(u'-');
    QRawFont at36 = chosen;
    at36.setPixelSize(36);
    EXPECT_DOUBLE_EQ(hyphen.advance, fontAdvance(at36, u'-'));
    // A glyph without an outline still takes up its width, so a line of text keeps its spacing.
    EXPECT_GT(hyphen.advance, 0);
    // The full margin is added even around nothing: 2 × 10.8 = 21.6 at glow 1.
    EXPECT_NEAR(hyphen.size.width(), hyphen.advance + 21.6, 1e-9);
    EXPECT_EQ(hyphen.image.width(), static_cast<int>(std::ceil(hyphen.size.width() * 2)));
    // Glow, shadow and stroke are all switched on, but without an outline they have nothing to
    // start from. The 7 from the same set shows that the renderer does draw with this font.
    EXPECT_EQ(huesOf(hyphen.image).covered, 0);
    EXPECT_GT(huesOf(set.glyphs.at(u'7').image).covered, 0);
}
