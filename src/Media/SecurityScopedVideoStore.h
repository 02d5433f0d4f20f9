#pragma once

#include "Platform/FileBookmark.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <expected>
#include <map>
#include <optional>
#include <set>

class UserDefaults;

// The one place that makes and resolves the bookmarks of movie files and holds the open
// scoped access of every picture version in use. One instance, owned by the application
// model, used on the main thread only.
//
// Invariant: every entry of accessedURLs() has had its access started exactly once and not
// yet stopped; taking an entry out always stops it once.
class SecurityScopedVideoStore {
public:
    struct Bookmark {
        QByteArray data;
        // Made with security scope: resolving needs the scope and access must be started.
        bool usesSecurityScope = false;
        bool operator==(const Bookmark&) const = default;
    };

    struct Resolved {
        QString url;
        // Present only when the stored bookmark was stale and a fresh one was made.
        std::optional<Bookmark> refreshedBookmark;
        bool operator==(const Resolved&) const = default;
    };

    using Error = FileBookmark::Error;

    // The keys of the settings that held a single video.
    static const QString legacyBookmarkKey;
    static const QString legacyUsesSecurityScopeKey;

    explicit SecurityScopedVideoStore(UserDefaults& defaults,
                                      FileBookmark::Calls calls = FileBookmark::system());
    // Closes every open access.
    ~SecurityScopedVideoStore();
    SecurityScopedVideoStore(const SecurityScopedVideoStore&) = delete;
    SecurityScopedVideoStore& operator=(const SecurityScopedVideoStore&) = delete;

    // A security-scoped bookmark when one can be made, else a plain one.
    static std::expected<Bookmark, Error>
    makeBookmark(const QString& url, const FileBookmark::Calls& calls = FileBookmark::system());
    // Does not check that the file still exists; callers do.
    static std::expected<Resolved, Error>
    resolve(const Bookmark& bookmark, const FileBookmark::Calls& calls = FileBookmark::system());

    // Closes any access the version had, then opens one on url when the flag asks for it.
    void beginAccess(const QUuid& versionID, const QString& url, bool usesSecurityScope);
    // Closes the access of every version not in the set.
    void endAccess(const std::set<QUuid>& keepingOnly);
    // Closes the access of one version (a version taken off the timeline).
    void endAccess(const QUuid& versionID);

    std::optional<Bookmark> legacyBookmark() const;

    UserDefaults& defaults() const { return m_defaults; }
    const std::map<QUuid, QString>& accessedURLs() const { return m_accessedURLs; }

private:
    UserDefaults& m_defaults;
    FileBookmark::Calls m_calls;
    std::map<QUuid, QString> m_accessedURLs;
};
