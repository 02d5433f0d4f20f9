/*
 * Looks fonts up by PostScript name, among installed faces and among files registered with
 * ApplicationFontRegistry, and loads what was found. The tests build collections with names of
 * their own in temporary folders, so that a hit can only come from the registered file.
 * Registrations are not undone here, which is what lets the last test ask for a file that has
 * since been deleted.
 */
#include "Platform/SystemFontLookup.h"

#include "Platform/ApplicationFontRegistry.h"
#include "Platform/FontNameTable.h"
#include "support/TestFonts.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Width of the first glyph of the text, or 0 when there is none. Design metrics leave hinting out,
// so that widths at two sizes can be compared.
double advanceOf(const QRawFont& font, const QString& character) {
    return font
        .advancesForGlyphIndexes(font.glyphIndexesForString(character), QRawFont::UseDesignMetrics)
        .value(0)
        .x();
}

} // namespace

TEST(SystemFontLookupTest, FindsAnInstalledFaceByItsExactPostScriptName) {
    const auto face = SystemFontLookup::byPostScriptName("DejaVuSans-Bold");
    ASSERT_TRUE(face);
    EXPECT_EQ(face->file, TestFonts::dejaVuFolder + "DejaVuSans-Bold.ttf");
    EXPECT_EQ(face->index, 0);
    EXPECT_EQ(face->family, "DejaVu Sans");
    EXPECT_EQ(face->style, "Bold");

    // fontconfig itself compares names without regard to case; a PostScript name is exact.
    for (const char* name : {"dejavusans-bold", "DejaVuSans-Bold ", "", "No Such Font"}) {
        SCOPED_TRACE(name);
        // A difference in letter case or one trailing space is already enough to miss.
        EXPECT_FALSE(SystemFontLookup::byPostScriptName(name));
    }
}

TEST(SystemFontLookupTest, LoadsALaterFaceOfARegisteredCollection) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString collection = folder.filePath("Pair.ttc");
    // An empty string means the collection was made. The new name lands on the second font, index
    // 1 below.
    ASSERT_EQ(TestFonts::makeCollection({TestFonts::dejaVuFolder + "DejaVuSans.ttf",
                                         TestFonts::dejaVuFolder + "DejaVuSansMono.ttf"},
                                        collection, "Orsan Pair Mono", "OrsanPairMono"),
              "");
    // Missing before registration shows that the later hit comes from the registered file, and
    // that this miss does not stick.
    EXPECT_FALSE(SystemFontLookup::byPostScriptName("OrsanPairMono"));
    ASSERT_EQ(ApplicationFontRegistry::registerFile(collection),
              ApplicationFontRegistry::Outcome::registered);

    const auto face = SystemFontLookup::byPostScriptName("OrsanPairMono");
    ASSERT_TRUE(face);
    EXPECT_EQ(face->file, collection);
    EXPECT_EQ(face->index, 1);
    const auto font = SystemFontLookup::load(*face, 20);
    ASSERT_TRUE(font);
    EXPECT_EQ(FontNameTable::postScriptName(*font), "OrsanPairMono");
    EXPECT_DOUBLE_EQ(font->pixelSize(), 20);
    // The monospaced face, not the collection's first: "i" is as wide as "M".
    EXPECT_DOUBLE_EQ(advanceOf(*font, "i"), advanceOf(*font, "M"));
    // A second load is the same face at the size asked (advances come in 1/64 px steps).
    const auto again = SystemFontLookup::load(*face, 40);
    ASSERT_TRUE(again);
    EXPECT_EQ(FontNameTable::postScriptName(*again), "OrsanPairMono");
    // Doubling the 20 px advance doubles its rounding error too; 2.0 / 64 = 0.03125 px leaves room
    // for that.
    EXPECT_NEAR(advanceOf(*again, "M"), 2 * advanceOf(*font, "M"), 2.0 / 64);
}

TEST(SystemFontLookupTest, InstalledFacesComeBeforeRegisteredFilesAndDeletedFilesAreSkipped) {
    QString renamed;
    {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString copy = folder.filePath("Copy.ttf");
        // The copy keeps its PostScript name, so the installed face and the registered file both
        // answer to it.
        ASSERT_TRUE(QFile::copy(TestFonts::dejaVuFolder + "DejaVuSans-Bold.ttf", copy));
        renamed = folder.filePath("Renamed.ttc");
        ASSERT_EQ(TestFonts::makeCollection({TestFonts::dejaVuFolder + "DejaVuSerif.ttf"}, renamed,
                                            "Orsan Gone Serif", "OrsanGoneSerif"),
                  "");
        ASSERT_EQ(ApplicationFontRegistry::registerFile(copy),
                  ApplicationFontRegistry::Outcome::registered);
        ASSERT_EQ(ApplicationFontRegistry::registerFile(renamed),
                  ApplicationFontRegistry::Outcome::registered);
        EXPECT_EQ(SystemFontLookup::byPostScriptName("DejaVuSans-Bold")->file,
                  TestFonts::dejaVuFolder + "DejaVuSans-Bold.ttf");
        EXPECT_EQ(SystemFontLookup::byPostScriptName("OrsanGoneSerif")->file, renamed);
    }
    // The temporary folder is gone with both files, yet the installed face is still found.
    EXPECT_EQ(SystemFontLookup::byPostScriptName("DejaVuSans-Bold")->file,
              TestFonts::dejaVuFolder + "DejaVuSans-Bold.ttf");
    // Still registered, but its file no longer exists, so the lookup must come back empty rather
    // than give a dead path.
    EXPECT_FALSE(SystemFontLookup::byPostScriptName("OrsanGoneSerif"));
}
