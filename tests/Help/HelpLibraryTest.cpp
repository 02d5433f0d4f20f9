/*
 * Checks how help content is read from disk, kept, and reported as missing, and which section a
 * help request selects. The fixture writes files below a temporary Help folder and builds a
 * catalog over it; a library or controller made from that catalog answers while the test alters
 * the same files. The order of writes and requests is what matters here: blocks read before a
 * change must stay, while a language that failed must be read again.
 */
#include "Help/HelpLibrary.h"
#include "Help/HelpWindowController.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class HelpLibraryFiles : public ::testing::Test {
protected:
    QString path(const QString& relative) const {
        return folder.path() + QStringLiteral("/Help/") + relative;
    }
    void write(const QString& relative, const QByteArray& content) const {
        // Opening a file for writing does not create its folder, so the language folder is made
        // first. A failed assertion below leaves this helper but not the calling test.
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    HelpCatalog catalog() const { return HelpCatalog(folder.path() + QStringLiteral("/Help")); }

    QTemporaryDir folder;
};

TEST_F(HelpLibraryFiles, AMissingLanguageFailsOnlyThatLanguageUntilItLoads) {
    write("en/a.md", "# A\n");
    HelpLibrary library(catalog());
    QSignalSpy changes(&library, &HelpLibrary::loadFailureChanged);

    EXPECT_TRUE(library.sections("ru").empty());
    EXPECT_EQ(library.loadFailure("ru"), QStringLiteral("no help directory for language 'ru'"));
    EXPECT_EQ(changes.count(), 1);
    // Asked again, the same failure is no change.
    library.sections("ru");
    EXPECT_EQ(changes.count(), 1);

    ASSERT_EQ(library.sections("en").size(), 1u);
    EXPECT_EQ(library.loadFailure("en"), std::nullopt);

    // The folder comes: the next request reads it and the failure clears.
    write("ru/a.md", "# А\n");
    ASSERT_EQ(library.sections("ru").size(), 1u);
    EXPECT_EQ(library.loadFailure("ru"), std::nullopt);
    // Two changes in all: the failure appearing and the failure clearing. Loading English in
    // between added none.
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(HelpLibraryFiles, KeepsSectionListsAndBlocksForTheRun) {
    write("en/a.md", "# A\nold text\n");
    write("en/b.md", "# B\nb text\n");
    HelpLibrary library(catalog());
    const std::vector<HelpSection> sections = library.sections("en");
    ASSERT_EQ(sections.size(), 2u);
    // The blocks of a are read here and those of b are not, so the edits below meet one section
    // already kept and one still unread.
    const HelpBlocks first = library.blocks(sections[0]);
    ASSERT_EQ(first.size(), 2u);

    // Changes on disk after the first reading are not seen; a file gone before its first
    // reading stays empty even when it comes back.
    write("en/a.md", "# A\nnew text\n");
    write("en/c.md", "# C\n");
    QFile::remove(path("en/b.md"));
    EXPECT_EQ(library.sections("en"), sections);
    EXPECT_EQ(library.blocks(sections[0]), first);
    EXPECT_TRUE(library.blocks(sections[1]).empty());
    write("en/b.md", "# B\nback\n");
    EXPECT_TRUE(library.blocks(sections[1]).empty());
}

TEST(HelpLibrary, WithoutARootEveryLanguageShowsTheMissingContentText) {
    HelpLibrary library(std::nullopt);
    EXPECT_TRUE(library.sections("en").empty());
    EXPECT_EQ(library.loadFailure("en"),
              QStringLiteral("Help content is missing from this build."));
    EXPECT_EQ(library.loadFailure("ru"),
              QStringLiteral("Help content is missing from this build."));
    EXPECT_TRUE(library.blocks({"a", "A", "/nonexistent/a.md"}).empty());
}

// Without a window toolkit the controller still moves the selection as a request would.
TEST_F(HelpLibraryFiles, ARequestWithoutAWindowSelectsTheGivenOrFirstSection) {
    write("en/a.md", "# A\n");
    write("en/b.md", "# B\n");
    write("ru/c.md", "# C\n");
    HelpWindowController controller{catalog()};
    controller.show(std::nullopt, AppLanguage::english);
    EXPECT_EQ(controller.selection().sectionID(), QStringLiteral("a"));
    controller.show(QStringLiteral("zz"), AppLanguage::english);
    // No file here has the id zz, yet the selection takes it as given; falling back to the first
    // section is for requests without an id.
    EXPECT_EQ(controller.selection().sectionID(), QStringLiteral("zz"));
    controller.show(std::nullopt, AppLanguage::russian);
    EXPECT_EQ(controller.selection().sectionID(), QStringLiteral("c"));
    EXPECT_EQ(controller.window(), nullptr);
}

} // namespace

TEST_F(HelpLibraryFiles, ASectionCutInsideACharacterShowsNothing) {
    // The bytes C3 A9 are one character in UTF-8. The later write keeps C3 alone, so the text is
    // no longer valid UTF-8 and the section yields no blocks at all, not even its title.
    write("en/a.md", "# A\ncaf\xC3\xA9\n");
    HelpLibrary library(catalog());
    const std::vector<HelpSection> sections = library.sections("en");
    ASSERT_EQ(sections.size(), 1u);
    // Cut inside the last character after the section was listed.
    write("en/a.md", "# A\ncaf\xC3");
    EXPECT_TRUE(library.blocks(sections[0]).empty());
}
