/*
 * Converts one version of a movie to and from JSON and builds a new one from a file path. toJson()
 * and fromJson() share their key names, so a key renamed in one must be renamed in the other. Both
 * need the same date form for importedAt to survive a round trip.
 */
#include "Timeline/PictureVersion.h"

#include <QFileInfo>

#include "Platform/JsonDecodeError.h"
#include "Platform/JsonFields.h"
#include "Timeline/TimelineJson.h"

#include <nlohmann/json.hpp>

// Trims for display only; toJson() still writes the label as stored. " v2 " shows as "v2", and a
// label of spaces alone counts as none.
std::optional<QString> PictureVersion::displayLabel() const {
    if (!label) {
        return std::nullopt;
    }
    QString trimmed = label->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}

nlohmann::json PictureVersion::toJson(JsonDateForm dateForm) const {
    nlohmann::json object = nlohmann::json::object();
    object["id"] = JsonFields::uuid(id);
    object["bookmark"] = JsonFields::base64(bookmark);
    object["bookmarkUsesSecurityScope"] = bookmarkUsesSecurityScope;
    object["displayName"] = JsonFields::text(displayName);
    // Unset optional fields leave their keys out, which fromJson() reads back as none.
    if (lastKnownPath) {
        object["lastKnownPath"] = JsonFields::text(*lastKnownPath);
    }
    if (relativePath) {
        object["relativePath"] = JsonFields::text(*relativePath);
    }
    if (label) {
        object["label"] = JsonFields::text(*label);
    }
    if (importedAt) {
        object["importedAt"] = TimelineJson::dateJson(*importedAt, dateForm);
    }
    if (storedDurationSeconds) {
        object["storedDurationSeconds"] = *storedDurationSeconds;
    }
    return object;
}

PictureVersion PictureVersion::fromJson(const nlohmann::json& object, JsonDateForm dateForm) {
    if (!object.is_object()) {
        throw JsonDecodeError("a version is not an object");
    }
    PictureVersion version;
    // These four fields are required, while the ones after them may be absent. Making a later
    // field required would refuse documents written without its key.
    version.id = JsonFields::required<QUuid>(object, "id");
    version.bookmark = JsonFields::required<QByteArray>(object, "bookmark");
    version.bookmarkUsesSecurityScope =
        JsonFields::required<bool>(object, "bookmarkUsesSecurityScope");
    version.displayName = JsonFields::required<QString>(object, "displayName");
    version.lastKnownPath = JsonFields::optional<QString>(object, "lastKnownPath");
    version.relativePath = JsonFields::optional<QString>(object, "relativePath");
    version.label = JsonFields::optional<QString>(object, "label");
    version.importedAt = TimelineJson::optionalDate(object, "importedAt", dateForm);
    version.storedDurationSeconds = JsonFields::optional<double>(object, "storedDurationSeconds");
    return version;
}

// Works from the path text alone: "/movies/a.mov" gives the display name "a.mov" and keeps the
// whole path as last known. The relative path, label, import date and stored duration are not set
// here, so a caller that needs them must fill them in.
PictureVersion PictureVersion::forMovieFile(const QString& path, QByteArray bookmark,
                                            bool bookmarkUsesSecurityScope) {
    PictureVersion version;
    version.id = QUuid::createUuid();
    version.bookmark = std::move(bookmark);
    version.bookmarkUsesSecurityScope = bookmarkUsesSecurityScope;
    version.displayName = QFileInfo(path).fileName();
    version.lastKnownPath = path;
    return version;
}
