#include "Timeline/PictureVersion.h"

#include "Platform/JsonDecodeError.h"
#include "Platform/JsonFields.h"
#include "Timeline/TimelineJson.h"

#include <nlohmann/json.hpp>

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
    using namespace TimelineJson;
    nlohmann::json object = nlohmann::json::object();
    object["id"] = JsonFields::uuid(id);
    object["bookmark"] = base64Text(bookmark);
    object["bookmarkUsesSecurityScope"] = bookmarkUsesSecurityScope;
    object["displayName"] = utf8(displayName);
    if (lastKnownPath) {
        object["lastKnownPath"] = utf8(*lastKnownPath);
    }
    if (relativePath) {
        object["relativePath"] = utf8(*relativePath);
    }
    if (label) {
        object["label"] = utf8(*label);
    }
    if (importedAt) {
        object["importedAt"] = dateJson(*importedAt, dateForm);
    }
    if (storedDurationSeconds) {
        object["storedDurationSeconds"] = *storedDurationSeconds;
    }
    return object;
}

PictureVersion PictureVersion::fromJson(const nlohmann::json& object, JsonDateForm dateForm) {
    using namespace TimelineJson;
    if (!object.is_object()) {
        throw JsonDecodeError("a version is not an object");
    }
    PictureVersion version;
    version.id = requiredUuid(object, "id");
    version.bookmark = requiredBase64(object, "bookmark");
    version.bookmarkUsesSecurityScope = requiredBool(object, "bookmarkUsesSecurityScope");
    version.displayName = requiredString(object, "displayName");
    version.lastKnownPath = optionalString(object, "lastKnownPath");
    version.relativePath = optionalString(object, "relativePath");
    version.label = optionalString(object, "label");
    version.importedAt = optionalDate(object, "importedAt", dateForm);
    version.storedDurationSeconds = optionalNumber(object, "storedDurationSeconds");
    return version;
}
