#pragma once

#include <QString>
#include <optional>

// A damaged file of the user's is moved aside rather than deleted, so that what it held can
// still be rescued by hand. Each one keeps a name of its own: "<file>.unreadable" for the
// first, then "<file>.unreadable-2", "<file>.unreadable-3", …; an earlier one is never
// replaced. A file set aside for another reason says so in place of "unreadable".
struct SetAsideFile {
    // Renames the file to the first of those names no file has; the name used, or none when
    // the file could not be moved.
    static std::optional<QString> moveAside(const QString& path,
                                            const QString& reason = QStringLiteral("unreadable"));
};
