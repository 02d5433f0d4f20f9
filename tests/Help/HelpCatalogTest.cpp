/*
 * Checks how help sections are listed and read, and how the folder that holds them is found, on
 * real folder trees made for each test. A language folder yields its .md files in a fixed order
 * with titles from their first lines, or one error for the whole language. The root is looked for
 * in the resource folder, then in the application's folder and those above it, then in a given
 * source tree. A place counts only if it has English texts.
 */
#include "Help/HelpCatalog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Makes the parent folders as needed, so tests need not prepare a language folder. The file is
// closed when the function returns, and its content is on disk for the next call.
void write(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

class HelpCatalogFiles : public ::testing::Test {
protected:
    // A subfolder of the temporary one, absent until something is written, so a test decides
    // itself which languages exist.
    QString root() const { return folder.path() + QStringLiteral("/Help"); }
    QString en(const QString& name) const { return root() + QStringLiteral("/en/") + name; }
    // A new catalogue for each call, so files changed between two calls cannot be hidden by
    // anything an earlier object holds.
    HelpCatalog catalog() const { return HelpCatalog(root()); }

    QTemporaryDir folder;
};

TEST_F(HelpCatalogFiles, ListsMarkdownFilesByCodePointOfTheirComposedNames) {
    for (const char* name : {"b.md", "a.md", ".hidden.md", "notes.txt", "C.md", "Intro.MD",
                             "x.markdown", "a.b.md", "10-tips.md", "2-basics.md"}) {
        write(en(QString::fromUtf8(name)), "# T\n");
    }
    // A composed and a decomposed accent sort by the composed form (é is U+00E9, after "z").
    write(en(QStringLiteral("e\u0301.md")), "# T\n");
    write(en(QStringLiteral("z.md")), "# T\n");
    // Only visible files ending in lower-case ".md" count. Digits come before capitals and
    // capitals before small letters, and numbers are not read as such, so "10-tips" precedes
    // "2-basics". The suffix is left out of the comparison: with it, "a.b.md" would come before
    // "a.md". The accented name sorts as if composed but is returned as it was stored.
    const auto names = catalog().sectionFileNames(QStringLiteral("en"));
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(*names, (QStringList{"10-tips", "2-basics", "C", "a", "a.b", "b", "z", "e\u0301"}));
}

TEST_F(HelpCatalogFiles, MakesASectionOfEveryFileWithItsTrimmedTitle) {
    write(en("intro.md"), "#   Title  \nbody\n");
    // No newline follows, so the title must also be found when its line ends with the file.
    write(en("next.md"), "# \xD0\xA1\xD0\xBB\xD0\xBE\xD1\x82\xD1\x8B");
    const auto sections = catalog().sections(QStringLiteral("en"));
    ASSERT_TRUE(sections.has_value());
    const std::vector<HelpSection> expected{
        {"intro", "Title", en("intro.md")},
        {"next", QStringLiteral("Слоты"), en("next.md")},
    };
    EXPECT_EQ(*sections, expected);
}

// An existing folder without sections is a success with an empty list, whereas a missing language
// folder is an error.
TEST_F(HelpCatalogFiles, AnEmptyLanguageFolderListsNothing) {
    QDir().mkpath(root() + QStringLiteral("/en"));
    write(en("readme.txt"), "# not a section");
    const auto sections = catalog().sections(QStringLiteral("en"));
    ASSERT_TRUE(sections.has_value());
    EXPECT_TRUE(sections->empty());
}

struct BadFileCase {
    const char* name;
    QByteArray content;
    const char* description;
};

// One bad file fails the language; with several, the first in order is named.
TEST_F(HelpCatalogFiles, OneBadFileFailsTheWholeLanguage) {
    // The first four files can be read but lack a title. The last two are not valid UTF-8: C3
    // starts a two-byte character that 28 cannot continue, and the final D0 still waits for its
    // second byte. These are reported as unreadable, not as untitled.
    const std::vector<BadFileCase> cases{
        {"no space after the sign", "#Title\n", "m.md has no `# ` title on its first line"},
        {"indented sign", " # Title\n", "m.md has no `# ` title on its first line"},
        {"empty first line", "\n# Title\n", "m.md has no `# ` title on its first line"},
        {"empty file", "", "m.md has no `# ` title on its first line"},
        {"invalid UTF-8", "# Ti\xC3\x28tle\n", "could not read m.md"},
        // "Справка" cut after the first byte of its last letter.
        {"cut inside a character", "# \xD0\xA1\xD0\xBF\xD1\x80\xD0\xB0\xD0\xB2\xD0\xBA\xD0",
         "could not read m.md"},
    };
    for (const BadFileCase& c : cases) {
        // Clears the previous case, so that each one starts from the same ten good files.
        QDir(root()).removeRecursively();
        for (int i = 0; i < 10; ++i) {
            write(en(QStringLiteral("s%1.md").arg(i)), "# Fine\n");
        }
        write(en("m.md"), c.content);
        // Bad in each case, but sorted after m.md, so the error must name m.md. The good s files
        // show that a majority of readable sections does not save the language.
        write(en("n.md"), "#Also bad\n");
        const auto sections = catalog().sections(QStringLiteral("en"));
        ASSERT_FALSE(sections.has_value()) << c.name;
        EXPECT_EQ(sections.error().description().toStdString(), c.description) << c.name;
    }
}

TEST_F(HelpCatalogFiles, AFolderNamedLikeASectionIsUnreadable) {
    write(en("a.md"), "# A\n");
    // The entry matches by name, so it is not passed over as a folder would be elsewhere; it is
    // taken as a section that cannot be read.
    QDir().mkpath(en("x.md"));
    const auto sections = catalog().sections(QStringLiteral("en"));
    ASSERT_FALSE(sections.has_value());
    EXPECT_EQ(sections.error().description(), QStringLiteral("could not read x.md"));
}

TEST_F(HelpCatalogFiles, ARootWithoutRussianFailsOnlyRussian) {
    write(en("a.md"), "# A\n");
    // The temporary folder serves as the resource folder here, so the application path is not
    // needed. English alone makes it a valid root; missing Russian shows only when that language
    // is asked for.
    EXPECT_EQ(HelpCatalog::locateRoot(folder.path(), QStringLiteral("/nonexistent")), root());
    EXPECT_TRUE(catalog().sections(QStringLiteral("en")).has_value());
    const auto russian = catalog().sections(QStringLiteral("ru"));
    ASSERT_FALSE(russian.has_value());
    EXPECT_EQ(russian.error().description(), QStringLiteral("no help directory for language 'ru'"));
}

struct RootCase {
    const char* name;
    // Folders made under the temporary folder, "+" marking the one expected as root.
    std::vector<const char*> helpFolders;
    const char* applicationFolder;
    // When false, no resource folder is handed over and only the climb from the application's
    // folder is tested.
    bool withResourceFolder;
    // Relative to the temporary folder; null when no root may be found.
    const char* expected;
};

TEST(HelpCatalog, LocatesTheRootAmongResourcesOrBesideTheApplication) {
    // The climb looks for Resources/Help/en in the application's folder and then in its parents,
    // six folders in all. From r/1/2/3/4/5 the sixth try is r itself; from r/1/2/3/4/5/6 it is
    // r/1, and r is not reached.
    const std::vector<RootCase> cases{
        {"installed",
         {"prefix/share/orsan/Help/en"},
         "prefix/bin",
         true,
         "prefix/share/orsan/Help"},
        {"resources without English fall back to the climb",
         {"prefix/share/orsan/Help/ru", "prefix/bin/Resources/Help/en"},
         "prefix/bin",
         true,
         "prefix/bin/Resources/Help"},
        {"in the application's folder",
         {"app/Resources/Help/en"},
         "app",
         false,
         "app/Resources/Help"},
        {"third try, two levels up",
         {"src/Resources/Help/en"},
         "src/build/tests",
         false,
         "src/Resources/Help"},
        {"the nearest wins",
         {"a/Resources/Help/en", "a/b/Resources/Help/en"},
         "a/b/c",
         false,
         "a/b/Resources/Help"},
        {"sixth try, five levels up",
         {"r/Resources/Help/en"},
         "r/1/2/3/4/5",
         false,
         "r/Resources/Help"},
        {"seven levels up is too far", {"r/Resources/Help/en"}, "r/1/2/3/4/5/6", false, nullptr},
        {"a Help without English is no root", {"a/Resources/Help/ru"}, "a", false, nullptr},
        {"Resources must hold Help directly", {"a/Resources/x/Help/en"}, "a", false, nullptr},
    };
    for (const RootCase& c : cases) {
        QTemporaryDir folder;
        // The temporary folder may itself be reached through a link. locateRoot returns resolved
        // paths, so the expected ones must start from the resolved base.
        const QString base = QFileInfo(folder.path()).canonicalFilePath() + QLatin1Char('/');
        for (const char* help : c.helpFolders) {
            QDir().mkpath(base + QString::fromUtf8(help));
        }
        const QString application = base + QString::fromUtf8(c.applicationFolder);
        QDir().mkpath(application);
        const auto resources =
            c.withResourceFolder ? HelpCatalog::resourceFolder(application) : std::nullopt;
        const auto expected =
            c.expected ? std::optional(base + QString::fromUtf8(c.expected)) : std::nullopt;
        EXPECT_EQ(HelpCatalog::locateRoot(resources, application), expected) << c.name;
    }
}

// A program built in a folder outside its source tree (or moved away from its build) finds the
// texts of the tree it was built from, after everything that lies around it.
TEST(HelpCatalog, ABuildOutsideTheSourceTreeFindsTheTreesTexts) {
    QTemporaryDir folder;
    const QString base = QFileInfo(folder.path()).canonicalFilePath() + QLatin1Char('/');
    // Passed as the last argument of locateRoot, which uses it only when the resource folder and
    // the climb have given nothing.
    const QString tree = base + QStringLiteral("tree/Resources/Help");
    QDir().mkpath(tree + QStringLiteral("/en"));
    struct Case {
        const char* name;
        const char* helpFolder;
        const char* applicationFolder;
        const char* expected;
    };
    // The cases share one temporary folder, so their order matters. The first needs "elsewhere"
    // without texts, and the last one creates them there; run the other way round, the first would
    // find these instead of the tree's.
    const std::vector<Case> cases{
        {"a build elsewhere", nullptr, "elsewhere/build", "tree/Resources/Help"},
        {"installed keeps its own", "prefix/share/orsan/Help/en", "prefix/bin",
         "prefix/share/orsan/Help"},
        {"texts beside the program come first", "elsewhere/Resources/Help/en", "elsewhere/build",
         "elsewhere/Resources/Help"},
    };
    for (const Case& c : cases) {
        if (c.helpFolder) {
            QDir().mkpath(base + QString::fromUtf8(c.helpFolder));
        }
        const QString application = base + QString::fromUtf8(c.applicationFolder);
        QDir().mkpath(application);
        EXPECT_EQ(
            HelpCatalog::locateRoot(HelpCatalog::resourceFolder(application), application, tree),
            base + QString::fromUtf8(c.expected))
            << c.name;
    }
    // A tree without English texts is no root.
    EXPECT_EQ(HelpCatalog::locateRoot(std::nullopt, base + QStringLiteral("nowhere"),
                                      base + QStringLiteral("tree/Resources")),
              std::nullopt);

    // This build's own tree: a program far from any build folder reads its shipped sections.
    const auto root = HelpCatalog::locateRoot(std::nullopt, base + QStringLiteral("nowhere"),
                                              HelpCatalog::builtFromSourceTreeHelp());
    // The root is dereferenced below, so the test has to stop here without one.
    ASSERT_TRUE(root);
    // An error is turned into an empty list, so this fails both when no sections exist and when
    // one bad file makes the language unreadable.
    EXPECT_FALSE(HelpCatalog(*root)
                     .sections(QStringLiteral("en"))
                     .value_or(std::vector<HelpSection>{})
                     .empty());
    EXPECT_FALSE(HelpCatalog(*root)
                     .sections(QStringLiteral("ru"))
                     .value_or(std::vector<HelpSection>{})
                     .empty());
}

TEST(HelpCatalog, FollowsSymbolicLinksInTheApplicationsPath) {
    QTemporaryDir folder;
    const QString base = QFileInfo(folder.path()).canonicalFilePath();
    QDir().mkpath(base + QStringLiteral("/tree/Resources/Help/en"));
    QDir().mkpath(base + QStringLiteral("/tree/build"));
    ASSERT_TRUE(QFile::link(base + QStringLiteral("/tree/build"), base + QStringLiteral("/b")));
    // Climbing from the link as written would try "b" and its parent, and neither holds
    // Resources/Help. Resolved first, the path becomes tree/build, and the second try finds the
    // texts in tree.
    EXPECT_EQ(HelpCatalog::locateRoot(std::nullopt, base + QStringLiteral("/b")),
              base + QStringLiteral("/tree/Resources/Help"));
}

TEST(HelpCatalog, TheResourceFolderIsShareOrsanBesideBin) {
    // Holds whether or not these folders exist on the machine: a last component "bin" is exchanged
    // for share/orsan beside it. Another name gives nothing, which leaves a build folder to the
    // climb.
    EXPECT_EQ(HelpCatalog::resourceFolder(QStringLiteral("/usr/local/bin")),
              QStringLiteral("/usr/local/share/orsan"));
    EXPECT_EQ(HelpCatalog::resourceFolder(QStringLiteral("/work/build")), std::nullopt);
}

} // namespace
