/*
 * Exercises making, resolving and opening file bookmarks against scripted platform calls, so that
 * refusal, staleness and denied access can be switched on at will. A test sets flags on the
 * script, passes its callbacks to the store's static functions or constructor, then compares both
 * the result and the recorded calls. The renaming test passes no callbacks and works on a real
 * file in a temporary directory. Access tests build a store over a fresh defaults file and follow
 * which paths were started and stopped as versions are begun, kept or dropped.
 */
#include "Media/SecurityScopedVideoStore.h"
#include "Platform/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Bookmark = SecurityScopedVideoStore::Bookmark;
using Option = FileBookmark::CreationOption;
using ResolutionOption = FileBookmark::ResolutionOption;

// Scripted platform calls that record what the store asked for.
struct ScriptedCalls {
    // Each attempt is recorded before its outcome is decided, so refused creations appear here
    // too.
    std::vector<Option> creations;
    std::vector<ResolutionOption> resolutions;
    bool scopedCreationFails = false;
    bool plainCreationFails = false;
    bool stale = false;
    bool grantsAccess = true;
    // Holds granted paths only; a refused start leaves no entry.
    std::vector<QString> started;
    std::vector<QString> stopped;

    // The callbacks capture this object by pointer, so it must stay in place and outlive any store
    // holding them. In return, a flag changed after a store was constructed still takes effect on
    // its next call.
    FileBookmark::Calls calls() {
        FileBookmark::Calls c;
        c.create = [this](const QString& path,
                          Option option) -> std::expected<QByteArray, FileBookmark::Error> {
            creations.push_back(option);
            const bool fails =
                option == Option::withSecurityScope ? scopedCreationFails : plainCreationFails;
            if (fails) {
                return std::unexpected(FileBookmark::Error{
                    option == Option::withSecurityScope ? "scoped refused" : "plain refused"});
            }
            // The fake bookmark data is a kind prefix plus the path, such as "scoped:/m/a.mov", so
            // a comparison of bytes also shows which kind was created.
            return (option == Option::withSecurityScope ? "scoped:" : "plain:") + path.toUtf8();
        };
        c.resolve = [this](const QByteArray& data, ResolutionOption option)
            -> std::expected<FileBookmark::Resolution, FileBookmark::Error> {
            resolutions.push_back(option);
            // Undoes the encoding above: in "scoped:/m/a.mov" the first colon is at index 6, so
            // the path starts at 7. Staleness comes from the flag, whatever the data.
            return FileBookmark::Resolution{QString::fromUtf8(data.mid(data.indexOf(':') + 1)),
                                            stale};
        };
        c.startAccessing = [this](const QString& path) {
            if (grantsAccess) {
                started.push_back(path);
            }
            return grantsAccess;
        };
        c.stopAccessing = [this](const QString& path) { stopped.push_back(path); };
        return c;
    }
};

// GoogleTest constructs a new fixture for each test, so recordings, flags, ids and stored defaults
// do not carry over.
class SecurityScopedVideoStoreTest : public ::testing::Test {
protected:
    // Must be declared before the defaults, whose initializer takes its file path from this
    // directory.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("defaults.plist")};
    ScriptedCalls platform;
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
};

} // namespace

TEST_F(SecurityScopedVideoStoreTest, MakesAScopedBookmarkAndFallsBackToAPlainOne) {
    auto made = SecurityScopedVideoStore::makeBookmark("/m/a.mov", platform.calls());
    EXPECT_EQ(made, (Bookmark{"scoped:/m/a.mov", true}));

    platform.scopedCreationFails = true;
    made = SecurityScopedVideoStore::makeBookmark("/m/a.mov", platform.calls());
    EXPECT_EQ(made, (Bookmark{"plain:/m/a.mov", false}));

    platform.plainCreationFails = true;
    made = SecurityScopedVideoStore::makeBookmark("/m/a.mov", platform.calls());
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().description, "plain refused");
    // The five attempts are one for the first call, then a scoped and a plain one for each of the
    // other two. A plain bookmark is tried only after the scoped one is refused, and its error is
    // the one reported when both fail.
    EXPECT_EQ(platform.creations,
              (std::vector<Option>{Option::withSecurityScope, Option::withSecurityScope,
                                   Option::none, Option::withSecurityScope, Option::none}));
}

TEST_F(SecurityScopedVideoStoreTest, RefreshesAStaleBookmarkOfTheSameKindOnly) {
    // A bookmark that is not stale comes back without a replacement.
    auto resolved = SecurityScopedVideoStore::resolve({"scoped:/m/a.mov", true}, platform.calls());
    EXPECT_EQ(resolved, (SecurityScopedVideoStore::Resolved{"/m/a.mov", std::nullopt}));

    platform.stale = true;
    resolved = SecurityScopedVideoStore::resolve({"scoped:/m/a.mov", true}, platform.calls());
    EXPECT_EQ(resolved,
              (SecurityScopedVideoStore::Resolved{"/m/a.mov", Bookmark{"scoped:/m/a.mov", true}}));
    // A plain bookmark is renewed as plain even though scoped creation would succeed at this
    // point.
    resolved = SecurityScopedVideoStore::resolve({"plain:/m/b.mov", false}, platform.calls());
    EXPECT_EQ(resolved,
              (SecurityScopedVideoStore::Resolved{"/m/b.mov", Bookmark{"plain:/m/b.mov", false}}));
    EXPECT_EQ(platform.resolutions,
              (std::vector<ResolutionOption>{ResolutionOption::withSecurityScope,
                                             ResolutionOption::withSecurityScope,
                                             ResolutionOption::withoutUserInterface}));

    // The file was found, but a stale bookmark that cannot be made again fails the whole
    // resolution; a scoped one does not fall back to a plain one here.
    platform.scopedCreationFails = true;
    EXPECT_FALSE(
        SecurityScopedVideoStore::resolve({"scoped:/m/a.mov", true}, platform.calls()).has_value());
}

TEST_F(SecurityScopedVideoStoreTest, ResolvesARenamedFileOnDiskToAFreshBookmark) {
    // The file has to exist before it can be bookmarked; its content does not matter, so it stays
    // empty.
    QFile file(dir.filePath("a.mov"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const auto made = SecurityScopedVideoStore::makeBookmark(dir.filePath("a.mov"));
    ASSERT_TRUE(made.has_value());
    EXPECT_TRUE(made->usesSecurityScope);
    ASSERT_TRUE(QFile::rename(dir.filePath("a.mov"), dir.filePath("b.mov")));

    const auto resolved = SecurityScopedVideoStore::resolve(*made);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->url, dir.filePath("b.mov"));
    ASSERT_TRUE(resolved->refreshedBookmark.has_value());
    // The replacement already describes the new location, so resolving it yields the same path and
    // no further replacement.
    const auto again = SecurityScopedVideoStore::resolve(*resolved->refreshedBookmark);
    EXPECT_EQ(again, (SecurityScopedVideoStore::Resolved{dir.filePath("b.mov"), std::nullopt}));
}

TEST_F(SecurityScopedVideoStoreTest, KeepsAtMostOneOpenAccessPerVersion) {
    {
        SecurityScopedVideoStore store(defaults, platform.calls());
        store.beginAccess(a, "/m/a.mov", true);
        // Beginning again for the same version starts a second access and closes the earlier one:
        // two starts, one stop, one entry left.
        store.beginAccess(a, "/m/a.mov", true);
        EXPECT_EQ(platform.started.size(), 2U);
        EXPECT_EQ(platform.stopped, std::vector<QString>{"/m/a.mov"});
        EXPECT_EQ(store.accessedURLs(), (std::map<QUuid, QString>{{a, "/m/a.mov"}}));

        // Without the scope flag the old access closes and nothing is recorded.
        store.beginAccess(a, "/m/a2.mov", false);
        EXPECT_TRUE(store.accessedURLs().empty());
        EXPECT_EQ(platform.stopped.size(), 2U);

        // A refused start records nothing as open, so there is nothing to close for it later.
        platform.grantsAccess = false;
        store.beginAccess(a, "/m/a.mov", true);
        EXPECT_TRUE(store.accessedURLs().empty());
        platform.grantsAccess = true;

        store.beginAccess(a, "/m/a.mov", true);
        store.beginAccess(b, "/m/b.mov", true);
        // The set names the versions to keep, not those to close: with both listed nothing closes,
        // and with only a listed below, b is stopped.
        store.endAccess(std::set<QUuid>{a, b});
        EXPECT_EQ(store.accessedURLs().size(), 2U);
        store.endAccess(std::set<QUuid>{a});
        EXPECT_EQ(store.accessedURLs(), (std::map<QUuid, QString>{{a, "/m/a.mov"}}));
        EXPECT_EQ(platform.stopped.back(), "/m/b.mov");
        // Forgets the earlier stops, so that the check after the block sees just what the
        // destructor closed.
        platform.stopped.clear();
    }
    // The end of the store's life closes what was still open.
    EXPECT_EQ(platform.stopped, std::vector<QString>{"/m/a.mov"});
}

TEST_F(SecurityScopedVideoStoreTest, EndAccessWithAnEmptySetClosesEverything) {
    SecurityScopedVideoStore store(defaults, platform.calls());
    store.beginAccess(a, "/m/a.mov", true);
    store.beginAccess(b, "/m/b.mov", true);
    // Nothing is named to keep, so both accesses close. The stops are counted, not compared in
    // order, since the ids are random.
    store.endAccess(std::set<QUuid>{});
    EXPECT_TRUE(store.accessedURLs().empty());
    EXPECT_EQ(platform.stopped.size(), 2U);
}

TEST_F(SecurityScopedVideoStoreTest, ReadsTheLegacyBookmarkWithItsFlagDefaultingToFalse) {
    SecurityScopedVideoStore store(defaults, platform.calls());
    // Without stored bookmark data there is no legacy bookmark at all, as opposed to an empty one.
    EXPECT_EQ(store.legacyBookmark(), std::nullopt);

    ASSERT_TRUE(defaults.set(SecurityScopedVideoStore::legacyBookmarkKey, QByteArray("data")));
    EXPECT_EQ(store.legacyBookmark(), (Bookmark{"data", false}));
    ASSERT_TRUE(defaults.set(SecurityScopedVideoStore::legacyUsesSecurityScopeKey, true));
    EXPECT_EQ(store.legacyBookmark(), (Bookmark{"data", true}));
    // Reading leaves the two stored keys in place and adds none.
    EXPECT_EQ(defaults.keys().size(), 2);
}
