/*
 * Creates and resolves movie file bookmarks, and keeps a map from picture version to the URL whose
 * scoped access is open. The static functions work only through the calls passed in and touch no
 * instance state. Access starts in beginAccess, and every stop, including those from the
 * destructor, passes through the endAccess that takes one version, which keeps starts and stops
 * paired.
 */
#include "Media/SecurityScopedVideoStore.h"

#include "Platform/UserDefaults.h"

#include <vector>

const QString SecurityScopedVideoStore::legacyBookmarkKey =
    QStringLiteral("SelectedVideoSecurityScopedBookmark");
const QString SecurityScopedVideoStore::legacyUsesSecurityScopeKey =
    QStringLiteral("SelectedVideoBookmarkUsesSecurityScope");

SecurityScopedVideoStore::SecurityScopedVideoStore(UserDefaults& defaults,
                                                   FileBookmark::Calls calls)
    : m_defaults(defaults)
    , m_calls(std::move(calls)) {}

SecurityScopedVideoStore::~SecurityScopedVideoStore() {
    // Naming the set type selects the overload that takes versions to keep; keeping none closes
    // them all.
    endAccess(std::set<QUuid>{});
}

std::expected<SecurityScopedVideoStore::Bookmark, SecurityScopedVideoStore::Error>
SecurityScopedVideoStore::makeBookmark(const QString& url, const FileBookmark::Calls& calls) {
    if (auto scoped = calls.create(url, FileBookmark::CreationOption::withSecurityScope)) {
        return Bookmark{*std::move(scoped), true};
    }
    // The first attempt's error says nothing the second one would not: only the second is
    // reported.
    auto plain = calls.create(url, FileBookmark::CreationOption::none);
    if (!plain) {
        return std::unexpected(plain.error());
    }
    return Bookmark{*std::move(plain), false};
}

std::expected<SecurityScopedVideoStore::Resolved, SecurityScopedVideoStore::Error>
SecurityScopedVideoStore::resolve(const Bookmark& bookmark, const FileBookmark::Calls& calls) {
    const auto option = bookmark.usesSecurityScope
                            ? FileBookmark::ResolutionOption::withSecurityScope
                            : FileBookmark::ResolutionOption::withoutUserInterface;
    const auto resolution = calls.resolve(bookmark.data, option);
    if (!resolution) {
        return std::unexpected(resolution.error());
    }
    if (!resolution->isStale) {
        return Resolved{resolution->path, std::nullopt};
    }
    // No fallback between the two kinds here: a refreshed bookmark keeps the kind it had.
    auto fresh =
        calls.create(resolution->path, bookmark.usesSecurityScope
                                           ? FileBookmark::CreationOption::withSecurityScope
                                           : FileBookmark::CreationOption::none);
    // A failed refresh fails the whole resolve, even though the path was found.
    if (!fresh) {
        return std::unexpected(fresh.error());
    }
    return Resolved{resolution->path, Bookmark{*std::move(fresh), bookmark.usesSecurityScope}};
}

void SecurityScopedVideoStore::beginAccess(const QUuid& versionID, const QString& url,
                                           bool usesSecurityScope) {
    // Runs before the flag is checked, so a version moving to a plain bookmark still gives up its
    // old access. It also frees the key: emplace leaves an existing entry alone, and the new start
    // would go unrecorded.
    endAccess(versionID);
    if (!usesSecurityScope) {
        return;
    }
    // A refused start leaves no entry, so no stop is ever sent for it.
    if (m_calls.startAccessing(url)) {
        m_accessedURLs.emplace(versionID, url);
    }
}

void SecurityScopedVideoStore::endAccess(const std::set<QUuid>& keepingOnly) {
    // Collected first because closing a version erases its map entry, which would invalidate the
    // iterator of a loop still standing on it.
    std::vector<QUuid> closing;
    for (const auto& [versionID, url] : m_accessedURLs) {
        if (!keepingOnly.contains(versionID)) {
            closing.push_back(versionID);
        }
    }
    for (const auto& versionID : closing) {
        endAccess(versionID);
    }
}

void SecurityScopedVideoStore::endAccess(const QUuid& versionID) {
    const auto found = m_accessedURLs.find(versionID);
    if (found == m_accessedURLs.end()) {
        return;
    }
    // Copied because erase destroys the stored string before stopAccessing needs it.
    const QString url = found->second;
    m_accessedURLs.erase(found);
    m_calls.stopAccessing(url);
}

std::optional<SecurityScopedVideoStore::Bookmark> SecurityScopedVideoStore::legacyBookmark() const {
    const auto data = m_defaults.dataValue(legacyBookmarkKey);
    if (!data) {
        return std::nullopt;
    }
    return Bookmark{*data, m_defaults.plainBool(legacyUsesSecurityScopeKey)};
}
