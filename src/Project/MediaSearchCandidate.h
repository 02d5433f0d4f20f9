#pragma once

#include <QString>
#include <QUuid>
#include <optional>

// One file found by name for a missing version, as offered to the user for confirmation.
struct MediaSearchCandidate {
    QUuid versionID;
    // The name that was searched for.
    QString displayName;
    QString url;
    // The duration the project stored for the version.
    std::optional<double> storedDurationSeconds;
    // The found file's duration, when the movie reports a finite one above zero.
    std::optional<double> foundDurationSeconds;

    // Both durations known and more than one second apart.
    bool hasDurationMismatch() const;

    bool operator==(const MediaSearchCandidate&) const = default;
};
