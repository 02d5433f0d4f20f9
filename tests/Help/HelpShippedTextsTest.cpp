/*
 * Holds the help files of the source tree to the rules the parser depends on, and both languages
 * to the same list of sections. For each language the library lists the sections; each file is
 * then read twice, as raw bytes for its line ends and first characters, and as parsed blocks for
 * its structure. The collected ids are compared at the end.
 */
#include "Help/HelpCatalog.h"
#include "Help/HelpLibrary.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// The help files of the source tree, as a run from the build folder finds them.
HelpCatalog shippedCatalog() {
    const auto root = HelpCatalog::locateRoot();
    // An EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(root.has_value()) << "no Resources/Help above the test program";
    return HelpCatalog(root.value_or(QString()));
}

TEST(HelpShippedTexts, BothLanguagesListTheSameSectionsAndEveryOneHasText) {
    const HelpCatalog catalog = shippedCatalog();
    HelpLibrary library(catalog);
    std::map<QString, QStringList> ids;
    for (const char* code : {"en", "ru"}) {
        const QString language = QString::fromUtf8(code);
        const std::vector<HelpSection> sections = library.sections(language);
        // Asked after sections(), since that call does the loading that sets or clears the
        // failure.
        ASSERT_EQ(library.loadFailure(language), std::nullopt) << language.toStdString();
        ASSERT_FALSE(sections.empty());
        for (const HelpSection& section : sections) {
            ids[language] << section.id;
            QFile file(section.url);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            // The parser does not end a line at CR LF, so a file with such ends would come out as
            // one title holding all the text.
            EXPECT_FALSE(bytes.contains('\r')) << section.url.toStdString() << " has CR LF ends";
            EXPECT_TRUE(bytes.startsWith("# ")) << section.url.toStdString();

            const HelpBlocks blocks = library.blocks(section);
            ASSERT_GE(blocks.size(), 2u) << section.url.toStdString() << " has no text";
            EXPECT_EQ(blocks.front(), HelpBlock::makeTitle(section.title));
            // Only the first line is a title; the rest is text of the section.
            for (std::size_t i = 1; i < blocks.size(); ++i) {
                EXPECT_NE(blocks[i].kind, HelpBlock::Kind::title) << section.url.toStdString();
                // Lists carry their runs in items and the other kinds in inlines; a divider has
                // neither.
                const bool hasRuns = !blocks[i].inlines.empty() || !blocks[i].items.empty();
                EXPECT_TRUE(hasRuns || blocks[i].kind == HelpBlock::Kind::divider)
                    << section.url.toStdString() << " block " << i;
            }
        }
    }
    // Compares ordered lists, so the same sections in another order fail too.
    EXPECT_EQ(ids["en"], ids["ru"]);
}

} // namespace
