#pragma once

#include "Media/MediaInfo.h"
#include "Timeline/JsonDateForm.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// One movie file of a slot: the file's bookmark with its last known and project-relative
// paths, the user's label and what inspection read from it in this run.
struct PictureVersion {
    QUuid id;
    // The persistent reference to the file and whether opening it needs scoped access; the
    // file store makes and resolves both.
    QByteArray bookmark;
    bool bookmarkUsesSecurityScope = false;
    // The file's name as shown and as searched for when the file went missing.
    QString displayName;
    std::optional<QString> lastKnownPath;
    // Relative to the project file's folder.
    std::optional<QString> relativePath;
    std::optional<QString> label;
    // UTC.
    std::optional<QDateTime> importedAt;
    std::optional<double> storedDurationSeconds;
    // Not stored: inspection fills it in after every start.
    std::optional<MediaInfo> mediaInfo;

    // A new version for a movie file with its reference: a fresh id, the file's name and path.
    static PictureVersion forMovieFile(const QString& path, QByteArray bookmark,
                                       bool bookmarkUsesSecurityScope);

    // The label without surrounding white space; none when nothing is left.
    std::optional<QString> displayLabel() const;

    // The stored keys only; optional fields that are none are left out.
    nlohmann::json toJson(JsonDateForm dateForm) const;
    // Throws JsonDecodeError when a required key is missing or a value has the wrong type.
    static PictureVersion fromJson(const nlohmann::json& object, JsonDateForm dateForm);

    bool operator==(const PictureVersion&) const = default;
};
