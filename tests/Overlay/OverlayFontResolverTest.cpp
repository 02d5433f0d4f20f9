/*
 * Tests how a font source becomes a usable QRawFont: a system font is found by its PostScript
 * name, a font file through a bookmark, access to the path and registration with the application.
 * When a step fails, the resolver gives no font and writes one diagnostic line, which the caller
 * can take as the sign to use the system default. Capture gathers those lines, and RecordedAccess
 * counts the starts and stops of file access around each attempt. The identity text of a source is
 * checked too. Registered fonts outlast a single resolve call, so the tests copy fonts into
 * temporary folders of their own.
 */
#include "Overlay/OverlayFontResolver.h"

#include "Platform/ApplicationFontRegistry.h"
#include "Platform/FontNameTable.h"
#include "support/NonRegularFiles.h"
#include "support/TestFonts.h"

#include <QDir>
#include <QFile>
#include <QPainterPath>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using TestFonts::dejaVuFolder;

struct Capture {
    QStringList lines;
    // The returned function points back at this Capture, which must therefore stay in place and
    // outlive the resolve call.
    OverlayFontResolver::DiagnosticLog log() {
        return [this](const QString& line) { lines << line; };
    }
};

// The real bookmark calls, with every start and stop of access written down and access granted
// or refused as the test says.
struct RecordedAccess {
    bool grant = true;
    QStringList started;
    QStringList stopped;

    FileBookmark::Calls calls() {
        // Starting from the system calls keeps the rest of the bookmark handling real; only the
        // start and stop of access are replaced.
        FileBookmark::Calls calls = FileBookmark::system();
        calls.startAccessing = [this](const QString& path) {
            // The path is noted before the answer is given, so a refused start is counted too.
            started << path;
            return grant;
        };
        calls.stopAccessing = [this](const QString& path) { stopped << path; };
        return calls;
    }
};

// A failed creation is reported as a test failure and yields empty bytes. EXPECT is used because
// the fatal ASSERT form cannot stand in a function that returns a value.
QByteArray bookmarkOf(const QString& path) {
    const auto bookmark =
        FileBookmark::create(path, FileBookmark::CreationOption::withSecurityScope);
    EXPECT_TRUE(bookmark) << path.toStdString();
    return bookmark.value_or(QByteArray{});
}

// QFile::copy does not overwrite, so a file already at the target has to be removed first. The
// target path is returned even when the copy failed; the failure is recorded by the expectation.
QString copyInto(const QTemporaryDir& folder, const QString& source, const QString& name) {
    const QString target = folder.filePath(name);
    EXPECT_TRUE(QFile::copy(source, target)) << source.toStdString();
    return target;
}

// A missing font gives no name, so a comparison with an expected name fails cleanly instead of
// reading an empty optional.
std::optional<QString> postScriptName(const std::optional<QRawFont>& font) {
    return font ? FontNameTable::postScriptName(*font) : std::nullopt;
}

} // namespace

TEST(OverlayFontResolverTest, NoSourceIsTheSystemDefaultWithoutALine) {
    Capture capture;
    EXPECT_FALSE(OverlayFontResolver::resolve(std::nullopt, capture.log()));
    EXPECT_TRUE(capture.lines.isEmpty());
    EXPECT_EQ(OverlayFontResolver::identity(std::nullopt), "system-default");
}

TEST(OverlayFontResolverTest, SystemFontsResolveByTheirExactPostScriptName) {
    // "DejaVuSans" is the beginning of both other names, so a lookup by prefix could return the
    // wrong face and would show here.
    for (const QString& name : {QStringLiteral("DejaVuSans-Bold"), QStringLiteral("DejaVuSans"),
                                QStringLiteral("DejaVuSansMono")}) {
        SCOPED_TRACE(name.toStdString());
        Capture capture;
        const auto font =
            OverlayFontResolver::resolve(OverlayFontSource::system(name), capture.log());
        ASSERT_TRUE(font);
        EXPECT_EQ(postScriptName(font), name);
        EXPECT_DOUBLE_EQ(font->pixelSize(), OverlayFontResolver::resolvedPixelSize);
        EXPECT_TRUE(capture.lines.isEmpty());
        EXPECT_EQ(OverlayFontResolver::identity(OverlayFontSource::system(name)),
                  QStringLiteral("system:") + name);
    }
}

TEST(OverlayFontResolverTest, ACopyAtAnotherSizeKeepsTheFace) {
    const auto font = OverlayFontResolver::resolve(OverlayFontSource::system("DejaVuSans-Bold"));
    ASSERT_TRUE(font);
    // QRawFont shares its data between copies and detaches on a change, so setting the size on the
    // copy must leave the resolver's font alone.
    QRawFont sized = *font;
    sized.setPixelSize(36);
    EXPECT_EQ(FontNameTable::postScriptName(sized), "DejaVuSans-Bold");
    // Going from 12 to 36 pixels scales the ascent by 36 / 12 = 3.
    EXPECT_NEAR(sized.ascent() / font->ascent(), 3.0, 1e-6);
    // The resolver's own font is untouched by the copy's change.
    EXPECT_DOUBLE_EQ(font->pixelSize(), 12);
}

TEST(OverlayFontResolverTest, AnUnknownSystemNameWritesOneLineAndGivesNone) {
    // The second name is that of an installed font in the wrong letter case, which must not match.
    for (const QString& name :
         {QStringLiteral("No Such Font"), QStringLiteral("dejavusans-bold"), QString()}) {
        SCOPED_TRACE(name.toStdString());
        Capture capture;
        EXPECT_FALSE(OverlayFontResolver::resolve(OverlayFontSource::system(name), capture.log()));
        EXPECT_EQ(capture.lines,
                  QStringList{QStringLiteral("overlay font unavailable: system font '") + name +
                              QStringLiteral("' not found, falling back to system default")});
    }
    // Without a log the failure is silent.
    EXPECT_FALSE(OverlayFontResolver::resolve(OverlayFontSource::system("No Such Font")));
}

TEST(OverlayFontResolverTest, AFontFileResolvesEveryTimeFromOneRegistration) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path =
        copyInto(folder, dejaVuFolder + "DejaVuSansMono-Bold.ttf", "Picked Mono.ttf");
    const auto source = OverlayFontSource::file(bookmarkOf(path));
    RecordedAccess access;
    Capture capture;

    // The second round meets a file that is already registered and must still give the same font,
    // without a diagnostic line.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const auto font = OverlayFontResolver::resolve(source, capture.log(), access.calls());
        EXPECT_EQ(postScriptName(font), "DejaVuSansMono-Bold");
        EXPECT_DOUBLE_EQ(font.value_or(QRawFont()).pixelSize(), 12);
    }
    EXPECT_TRUE(capture.lines.isEmpty());
    // Access is started once per attempt, even when registration is no longer needed, and each
    // granted start is matched by a stop.
    EXPECT_EQ(access.started, QStringList({path, path}));
    EXPECT_EQ(access.stopped, access.started);
    // This outcome shows that resolving the font has registered the file under this very path.
    EXPECT_EQ(ApplicationFontRegistry::registerFile(path),
              ApplicationFontRegistry::Outcome::alreadyRegistered);
    // The font stays usable once access has stopped: it is registered and loaded.
    const auto again = OverlayFontResolver::resolveFile(bookmarkOf(path));
    ASSERT_TRUE(again);
    // Asking for the outline of a glyph proves that the font data can be used, which a name alone
    // would not.
    EXPECT_FALSE(again->pathForGlyph(again->glyphIndexesForString("8").front()).isEmpty());
}

TEST(OverlayFontResolverTest, AFontCollectionGivesItsFirstFace) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString collection = folder.filePath("Pair.ttc");
    // The first face of the collection is the serif.
    ASSERT_EQ(
        TestFonts::makeCollection(
            {dejaVuFolder + "DejaVuSerif.ttf", dejaVuFolder + "DejaVuSans-Bold.ttf"}, collection),
        "");

    Capture capture;
    const auto font = OverlayFontResolver::resolve(OverlayFontSource::file(bookmarkOf(collection)),
                                                   capture.log());
    // The second face is a bold sans, so picking any face but the first would give another name.
    EXPECT_EQ(postScriptName(font), "DejaVuSerif");
    EXPECT_TRUE(capture.lines.isEmpty());
    // Both faces were registered, in the collection's order.
    EXPECT_EQ(ApplicationFontRegistry::families(collection),
              QStringList({"DejaVu Serif", "DejaVu Sans"}));
}

TEST(OverlayFontResolverTest, FileFailuresWriteTheirOneLineAndPairEveryStartWithAStop) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString textFile = folder.filePath("notes.ttf");
    {
        // The inner block closes the file, so its text is written out before the bookmark is made
        // and the font is loaded.
        QFile file(textFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("These are not the glyphs you are looking for.\n");
    }
    const QString font = copyInto(folder, dejaVuFolder + "DejaVuSans.ttf", "Refused.ttf");

    // One way to fail, with the expected line and how often access is started and stopped.
    struct Case {
        const char* name;
        QByteArray bookmark;
        bool grant;
        QString line;
        int accessStarted;
        int accessStopped;
    };
    // The counts show how far each attempt gets. A file that is no font is opened and must be
    // released, 1 and 1; a damaged bookmark fails before any access, 0 and 0; a refused start gave
    // nothing to release, so it must not be stopped, 1 and 0.
    const Case cases[] = {
        {"not a font", bookmarkOf(textFile), true,
         "overlay font unavailable: registration failed for notes.ttf", 1, 1},
        {"damaged bookmark", QByteArray("\x01\x02not a bookmark", 16), true,
         QStringLiteral("overlay font unavailable: bookmark resolution failed \u2014 The bookmark "
                        "data are damaged."),
         0, 0},
        {"access refused", bookmarkOf(font), false,
         "overlay font unavailable: cannot access security-scoped resource at " + font, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedAccess access;
        access.grant = c.grant;
        Capture capture;
        EXPECT_FALSE(OverlayFontResolver::resolve(OverlayFontSource::file(c.bookmark),
                                                  capture.log(), access.calls()));
        EXPECT_EQ(capture.lines, QStringList{c.line});
        EXPECT_EQ(access.started.size(), c.accessStarted);
        EXPECT_EQ(access.stopped.size(), c.accessStopped);
    }
    // A refused file is tried again: once a real font is in its place, it resolves.
    QFile::remove(textFile);
    copyInto(folder, dejaVuFolder + "DejaVuSans.ttf", "notes.ttf");
    // Same path, new content: a failed registration must not be remembered against the path.
    EXPECT_EQ(postScriptName(OverlayFontResolver::resolveFile(bookmarkOf(textFile))), "DejaVuSans");
}

TEST(OverlayFontResolverTest, AFileIdentityDependsOnlyOnTheBookmarkBytes) {
    const QByteArray bytes("bookmark bytes");
    const QString identity = OverlayFontResolver::identity(OverlayFontSource::file(bytes));
    EXPECT_TRUE(identity.startsWith("file:"));
    bool isNumber = false;
    // Five is the length of "file:"; what follows must parse as a signed 64-bit number.
    identity.mid(5).toLongLong(&isNumber);
    EXPECT_TRUE(isNumber) << identity.toStdString();
    // A second byte array with equal content must give the same identity, so it cannot depend on
    // the object or its address.
    EXPECT_EQ(OverlayFontResolver::identity(OverlayFontSource::file(QByteArray("bookmark bytes"))),
              identity);
    EXPECT_NE(OverlayFontResolver::identity(OverlayFontSource::file("bookmark bytez")), identity);
    // The same letter as bookmark bytes and as a font name must stay apart, or one font could be
    // taken for the other.
    EXPECT_NE(OverlayFontResolver::identity(OverlayFontSource::file("A")),
              OverlayFontResolver::identity(OverlayFontSource::system("A")));
}

TEST(OverlayFontResolverTest, AFontFileThatIsAPipeAFolderOrADeviceFailsAtOnce) {
    // Opening a pipe for reading can wait for a writer without end, so the resolver has to turn
    // such paths away before it reads.
    for (const NonRegularFiles::Kind kind : NonRegularFiles::all()) {
        SCOPED_TRACE(NonRegularFiles::name(kind));
        QTemporaryDir folder;
        const QString path = folder.filePath("Face.ttf");
        NonRegularFiles::make(kind, path);
        const QByteArray bookmark = bookmarkOf(path);
        Capture capture;
        // Set up before the resolve call, so that released() can tell afterwards whether the pipe
        // was read.
        const NonRegularFiles::PipeRelease release(path);
        EXPECT_FALSE(
            OverlayFontResolver::resolve(OverlayFontSource::file(bookmark), capture.log()));
        EXPECT_FALSE(release.released()) << "the font was read from the pipe";
        // The line is the same as for a regular file that holds no font, and it names the file
        // without its folder.
        EXPECT_EQ(capture.lines,
                  QStringList{"overlay font unavailable: registration failed for Face.ttf"});
    }
}
