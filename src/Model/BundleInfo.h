#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// The facts by which the application names itself, under the keys the about window and the
// window titles read. The build writes them into a table (the display name, the project's
// version and a build number); tests make tables of their own.
struct BundleInfo {
    static inline const QString displayNameKey = QStringLiteral("CFBundleDisplayName");
    // The version people read, "1.4".
    static inline const QString shortVersionKey = QStringLiteral("CFBundleShortVersionString");
    // The build number.
    static inline const QString versionKey = QStringLiteral("CFBundleVersion");

    QVariantMap values;

    // The table the build made.
    static const BundleInfo& main();

    // The value under the key when it is text and not empty; none when the key is missing,
    // holds another kind of value, or holds the empty text.
    std::optional<QString> string(const QString& key) const;
};
