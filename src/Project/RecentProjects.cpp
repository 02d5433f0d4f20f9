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

namespace {

// The list a stored value holds, read as load() reads it.
RecentProjects listOf(const std::optional<UserDefaults::Value>& stored) {
    const auto* array = stored ? std::get_if<UserDefaults::Array>(&stored->variant()) : nullptr;
    if (array == nullptr) {
        return {};
    }
    QStringList paths;
    for (const auto& element : *array) {
        const auto* text = std::get_if<QString>(&element.variant());
        if (text == nullptr) {
            return {};
        }
        paths.append(*text);
    }
    return RecentProjects(std::move(paths));
}

UserDefaults::Value valueOf(const RecentProjects& recent) {
    UserDefaults::Array paths;
    paths.reserve(static_cast<size_t>(recent.urls.size()));
    for (const auto& url : recent.urls) {
        paths.emplace_back(url);
    }
    return UserDefaults::Value(std::move(paths));
}

} // namespace

UserDefaults::Result RecentProjects::noteIn(UserDefaults& defaults, const QString& url) {
    return defaults.update(defaultsKey, [url](const std::optional<UserDefaults::Value>& stored) {
        RecentProjects recent = listOf(stored);
        recent.note(url);
        return std::optional(valueOf(recent));
    });
}

RecentProjects RecentProjects::load(const UserDefaults& defaults) {
    return listOf(defaults.value(defaultsKey));
}

UserDefaults::Result RecentProjects::store(UserDefaults& defaults) const {
    return defaults.set(defaultsKey, valueOf(*this));
}
