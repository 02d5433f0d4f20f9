#include "Project/RecentProjects.h"

#include <QDir>
#include <QFileInfo>

RecentProjects::RecentProjects(QStringList urls)
    : urls(std::move(urls)) {
    if (this->urls.size() > maximumCount) {
        this->urls.resize(maximumCount);
    }
}

QString RecentProjects::normalized(const QString& url) {
    const QString cleaned = QDir::cleanPath(QDir::current().absoluteFilePath(url));
    // Resolve links in the longest part of the path that exists; the rest (a file since
    // removed, say) is kept as written.
    QString existing = cleaned;
    QString rest;
    while (!existing.isEmpty()) {
        const QFileInfo info(existing);
        if (info.exists()) {
            const QString canonical = info.canonicalFilePath();
            if (!canonical.isEmpty()) {
                if (rest.isEmpty()) {
                    return canonical;
                }
                return QDir::cleanPath(canonical + QLatin1Char('/') + rest);
            }
            break;
        }
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0) {
            break;
        }
        const QString name = existing.mid(slash + 1);
        rest = rest.isEmpty() ? name : name + QLatin1Char('/') + rest;
        existing = existing.left(slash);
    }
    return cleaned;
}

void RecentProjects::note(const QString& url) {
    const QString normal = normalized(url);
    urls.removeIf([&](const QString& entry) { return normalized(entry) == normal; });
    urls.prepend(normal);
    if (urls.size() > maximumCount) {
        urls.resize(maximumCount);
    }
}

RecentProjects RecentProjects::load(const UserDefaults& defaults) {
    const auto stored = defaults.arrayValue(defaultsKey);
    if (!stored) {
        return {};
    }
    QStringList paths;
    for (const auto& element : *stored) {
        const auto* text = std::get_if<QString>(&element.variant());
        if (text == nullptr) {
            return {};
        }
        paths.append(*text);
    }
    return RecentProjects(std::move(paths));
}

UserDefaults::Result RecentProjects::store(UserDefaults& defaults) const {
    UserDefaults::Array paths;
    paths.reserve(static_cast<size_t>(urls.size()));
    for (const auto& url : urls) {
        paths.emplace_back(url);
    }
    return defaults.set(defaultsKey, UserDefaults::Value(std::move(paths)));
}
