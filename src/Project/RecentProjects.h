#pragma once

#include "Platform/UserDefaults.h"

#include <QString>
#include <QStringList>

// The project files opened or saved under a new name most recently, most recent first, for
// the menu of recent projects.
struct RecentProjects {
    static constexpr qsizetype maximumCount = 10;
    static inline const QString defaultsKey = QStringLiteral("RecentProjects");

    // Absolute paths of project files.
    QStringList urls;

    RecentProjects() = default;
    // Keeps the first ten, otherwise as given.
    explicit RecentProjects(QStringList urls);

    // Puts the file first. The path is made absolute without "." and ".." and with symbolic
    // links resolved, and every entry that names the same file that way is dropped, so one
    // file never appears twice however it was reached.
    void note(const QString& url);

    // Notes the file in the stored list, entry by entry: the noting is made over the list as the
    // settings file holds it when written, so that what other instances of the program listed
    // or dropped meanwhile stays so, even where the write waits for another instance to let go of
    // the file.
    static UserDefaults::Result noteIn(UserDefaults& defaults, const QString& url);

    // The stored paths, first ten, as stored; empty when the key is absent or holds anything
    // but a list of texts.
    static RecentProjects load(const UserDefaults& defaults);
    // Replaces the stored list; an empty list stores an empty array.
    UserDefaults::Result store(UserDefaults& defaults) const;

    // The form note() compares in.
    static QString normalized(const QString& url);

    bool operator==(const RecentProjects&) const = default;
};
