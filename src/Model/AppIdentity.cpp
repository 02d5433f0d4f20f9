/*
 * Composes the application's version texts and contact links from the build's table, with one
 * shared version helper so that the about text and the mail subject agree.
 */
#include "Model/AppIdentity.h"

#include <QUrlQuery>

namespace {

const QString missing = QStringLiteral("\u2014");

// Each part falls back on its own, so a table with only build 57 gives "— (b57)".
QString versionAndBuild(const BundleInfo& info) {
    return AppIdentity::infoString(BundleInfo::shortVersionKey, info).value_or(missing) +
           QStringLiteral(" (b") +
           AppIdentity::infoString(BundleInfo::versionKey, info).value_or(missing) +
           QLatin1Char(')');
}

} // namespace

const QUrl& AppIdentity::website() {
    // Built on the first call and kept until exit, so the returned reference stays valid.
    static const QUrl url(QStringLiteral("https://www.example.invalid/orsan"));
    return url;
}

const QUrl& AppIdentity::telegram() {
    static const QUrl url(QStringLiteral("https://messenger.example.invalid/orsan"));
    return url;
}

QString AppIdentity::supportAddress() {
    return QStringLiteral("support@example.invalid");
}

std::optional<QString> AppIdentity::infoString(const QString& key, const BundleInfo& info) {
    return info.string(key);
}

QString AppIdentity::versionSummary(AppLanguage language, const BundleInfo& info) {
    const QString word =
        language == AppLanguage::russian ? QStringLiteral("Версия") : QStringLiteral("Version");
    return word + QLatin1Char(' ') + versionAndBuild(info);
}

QUrl AppIdentity::supportURL(const BundleInfo& info) {
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(supportAddress());
    QUrlQuery query;
    // The query is set apart from the path, so QUrl encodes the subject's spaces as %20.
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Orsan ") + versionAndBuild(info));
    url.setQuery(query);
    if (url.isValid()) {
        return url;
    }
    // The fallback gives up the subject but keeps the address.
    return QUrl(QStringLiteral("mailto:") + supportAddress());
}

QString AppIdentity::label(const QUrl& url) {
    const QString host = url.host(QUrl::FullyEncoded);
    if (host.isEmpty()) {
        return url.toString(QUrl::FullyEncoded);
    }
    const QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty() || path == QLatin1String("/")) {
        return host;
    }
    return host + path;
}
